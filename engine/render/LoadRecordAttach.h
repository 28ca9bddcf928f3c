// Ties a part built from a load record to the record.
#pragma once

struct LoadRecord;
class LoadedPart_;

// Records the part in its load record, gives the record's bytes back to their loader and tells
// the engine's load-notification hook. Nothing without a record.
void AttachLoadRecord(LoadRecord* record, LoadedPart_* part);
