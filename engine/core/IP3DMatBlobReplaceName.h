// What the project writer hands the engine when the engine stores texture and material names:
// the name to store in place of a given one. The writer creates, fills and frees it; the engine
// only calls ReplaceName and copies the answer at once.
#pragma once

class IP3DMatBlobReplaceName {
public:
    virtual ~IP3DMatBlobReplaceName() = default;
    // The mapped name, or the very pointer given when the name is not mapped. Never null for a
    // non-null name; the text stays owned by the replacer.
    virtual const char* ReplaceName(const char* name) = 0;
};
