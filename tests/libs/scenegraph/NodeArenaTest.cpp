// Node and field arenas: chunking, release by chunk, and the arenas behind real scene graphs.
#include "SceneGraphTestUtil.h"

#include "libs/scenegraph/NodeArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

using namespace CyberX3D;

TEST(NodeArena, ObjectsGoIntoTheLastChunkAndChunksGoWithTheirLastObject)
{
    NodeArena arena(4, 16);  // chunks of 64 bytes
    ASSERT_EQ(arena.getChunkCapacity(), 64u);
    void* a = arena.allocate(16);
    void* b = arena.allocate(16);
    void* c = arena.allocate(16);
    ASSERT_EQ(arena.getChunks().size(), 1u);
    EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 16);
    EXPECT_EQ(arena.getChunks()[0].used, 48u);
    EXPECT_EQ(arena.getChunks()[0].live, 3u);

    // 48 bytes do not fit in the 16 left: a new chunk; then 16 bytes fill it.
    void* d = arena.allocate(48);
    void* e = arena.allocate(16);
    ASSERT_EQ(arena.getChunks().size(), 2u);
    // The first chunk still has room, but only the last one is allocated from.
    void* f = arena.allocate(16);
    ASSERT_EQ(arena.getChunks().size(), 3u);
    EXPECT_EQ(arena.getChunks()[2].memory, f);

    // Released space is not reused; a chunk is freed when its last object goes.
    arena.release(a, 16);
    arena.release(b, 16);
    EXPECT_EQ(arena.getChunks().size(), 3u);
    arena.release(c, 16);
    ASSERT_EQ(arena.getChunks().size(), 2u);
    EXPECT_EQ(arena.getChunks()[0].memory, d);
    arena.release(d, 48);
    void* g = arena.allocate(16);
    EXPECT_EQ(static_cast<char*>(g) - static_cast<char*>(f), 16);

    // Pointers that no chunk holds are ignored.
    int outside = 0;
    arena.release(&outside, sizeof outside);
    arena.release(nullptr, 16);
    EXPECT_EQ(arena.getChunks().size(), 2u);

    arena.release(e, 16);
    arena.release(f, 16);
    arena.release(g, 16);
    EXPECT_TRUE(arena.empty());
}

TEST(NodeArena, EveryObjectIsAlignedAndFitsItsChunk)
{
    NodeArena arena(2, 10);  // chunks of 20 bytes, rounded up to the alignment
    void* tiny = arena.allocate(1);
    void* odd = arena.allocate(10);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(tiny) % NodeArena::kAlignment, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(odd) % NodeArena::kAlignment, 0u);
    // An object bigger than a chunk gets a chunk of its own size.
    void* big = arena.allocate(1000);
    ASSERT_EQ(arena.getChunks().back().memory, big);
    EXPECT_GE(arena.getChunks().back().capacity, 1000u);
    static_cast<char*>(big)[999] = 1;
    arena.release(big, 1000);
    arena.release(odd, 10);
    arena.release(tiny, 1);
    EXPECT_TRUE(arena.empty());
}

TEST(NodeArena, SceneGraphNodesAndFieldsUseArenasThatComeAndGo)
{
    if (Node::GetArena())
        GTEST_SKIP() << "nodes of another test are still alive";
    {
        auto scene = sgtest::load("Group { children [ Box {} Sphere {} ] }");
        const NodeArena* nodes = Node::GetArena();
        ASSERT_NE(nodes, nullptr);
        EXPECT_EQ(nodes->getChunkCapacity(), 10000u * 100u);
        ASSERT_EQ(nodes->getChunks().size(), 1u);
        EXPECT_EQ(nodes->getChunks()[0].live, 4u);  // the graph's root, Group, Box, Sphere
        const NodeArena* vectors = SFVec3f::GetArena();
        ASSERT_NE(vectors, nullptr);
        EXPECT_EQ(vectors->getChunkCapacity(), 10000u * sizeof(SFVec3f));
    }
    EXPECT_EQ(Node::GetArena(), nullptr);
    EXPECT_EQ(SFVec3f::GetArena(), nullptr);

    // More nodes than a chunk holds, then a new arena after the last one went.
    std::string many;
    for (int i = 0; i < 12000; ++i)
        many += "Group {}\n";
    auto scene = sgtest::load(many);
    ASSERT_TRUE(scene->isOK());
    ASSERT_NE(Node::GetArena(), nullptr);
    EXPECT_GE(Node::GetArena()->getChunks().size(), 2u);
    scene.reset();
    EXPECT_EQ(Node::GetArena(), nullptr);
}

TEST(NodeArena, OneGraphFreedOnAnotherThreadWhileTheNextIsBuilt)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "Transform { translation 1 2 3 children Shape { geometry Box { } } }\n";
    auto previous = sgtest::load(text);
    for (int round = 0; round < 10; ++round) {
        std::thread release([graph = std::move(previous)]() mutable { graph.reset(); });
        previous = sgtest::load(text);
        release.join();
        ASSERT_EQ(sgtest::countType(*previous, NodeType::Box), 300u);
    }
}
