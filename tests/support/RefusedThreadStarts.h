// Thread starts that the system refuses: programs that link this file (korvelin_refused_thread_starts()
// in CMake) have their own pthread_create calls (the kernel layer's threads, its reaper, a child's
// waiter; not those made inside shared libraries such as std::thread's) go through it (linked with
// --wrap), and a refused one answers EAGAIN as the system does when it has no room for a thread.
#pragma once

namespace testsupport {

// While it lives, the next `starts` thread starts of the program's own code are refused.
class RefusedThreadStarts {
public:
    explicit RefusedThreadStarts(int starts);
    ~RefusedThreadStarts();
    RefusedThreadStarts(const RefusedThreadStarts&) = delete;
    RefusedThreadStarts& operator=(const RefusedThreadStarts&) = delete;

    // The starts still to be refused: 0 once every refusal was asked for.
    int Left() const;
};

}  // namespace testsupport
