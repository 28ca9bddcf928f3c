/*
 * Forwards the counted pointers' reference calls to the node model's classes, whose complete
 * definitions the includes here supply.
 */
#include "framework/views/NodeRef.h"

#include "framework/views/CHierarchy.h"
#include "framework/views/CHierarchyNode.h"
#include "framework/views/INodeConstructor.h"

// These calls need a non-null object; CountedRef tests for null first and catches whatever AddRef
// or Release throws.
unsigned long CountedRefCalls<CHierarchyNode>::AddRef(CHierarchyNode* object) { return object->AddRef(); }
unsigned long CountedRefCalls<CHierarchyNode>::Release(CHierarchyNode* object) { return object->Release(); }
unsigned long CountedRefCalls<CHierarchy>::AddRef(CHierarchy* object) { return object->AddRef(); }
unsigned long CountedRefCalls<CHierarchy>::Release(CHierarchy* object) { return object->Release(); }
unsigned long CountedRefCalls<INodeConstructor>::AddRef(INodeConstructor* object) { return object->AddRef(); }
unsigned long CountedRefCalls<INodeConstructor>::Release(INodeConstructor* object) { return object->Release(); }
