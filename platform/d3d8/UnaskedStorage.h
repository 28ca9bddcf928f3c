// OpenGL storage that was made or filled since OpenGL was last asked for its errors.
//
// OpenGL tells GL_OUT_OF_MEMORY without saying which call ran short, and the device asks only once
// a frame and once a read-back. Whatever was made or filled since waits for that answer: where
// memory ran short it is specified again, from what the layer holds, by its next use; otherwise
// what OpenGL was given holds.
#pragma once

#include <cstdint>

namespace korvelin::d3d {

class Device;

// The one place where OpenGL is asked for its errors (the device). An error taken anywhere else
// would be lost to the storage that waits for it, which would then be confirmed without storage.
class GlErrorQuestion {
public:
    // Takes every error OpenGL holds and answers the storage made or filled since the last
    // question: true, the storage to be specified again, where memory ran short.
    virtual bool AskGlForMemoryErrors() = 0;

protected:
    GlErrorQuestion() = default;
    ~GlErrorQuestion() = default;
    GlErrorQuestion(const GlErrorQuestion&) = delete;
    GlErrorQuestion& operator=(const GlErrorQuestion&) = delete;
};

class UnaskedStorage {
public:
    // OpenGL ran short of memory since the storage was made or filled.
    virtual void SpecifyAgain() = 0;
    // OpenGL ran short of nothing since.
    virtual void Confirmed() = 0;

protected:
    UnaskedStorage() = default;
    ~UnaskedStorage() = default;
    UnaskedStorage(const UnaskedStorage&) = delete;
    UnaskedStorage& operator=(const UnaskedStorage&) = delete;

private:
    friend class Device;
    UnaskedStorage* previous_ = nullptr;
    UnaskedStorage* next_ = nullptr;
    bool waiting_ = false;
};

}  // namespace korvelin::d3d
