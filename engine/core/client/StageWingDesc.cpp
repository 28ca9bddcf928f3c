/*
 * Converts a wing's descriptor to and from a blob that starts with the number of its main record,
 * followed by the records themselves. The names are records of their own, which the main record
 * refers to by number, so they must be stored before it.
 */
#include "engine/core/client/StageWingDesc.h"

#include "engine/core/client/RecordLoader.h"
#include "engine/core/client/RecordSaver.h"

using tolmVisEx::persistence::AppendF32;
using tolmVisEx::persistence::AppendU32;
using tolmVisEx::persistence::CtvxLoader;
using tolmVisEx::persistence::CtvxSaver;
using tolmVisEx::persistence::ReadF32;
using tolmVisEx::persistence::ReadU32;

StageWingDesc::StageWingDesc()
    : horizonFraction(0.5f), color{1.0f, 1.0f, 1.0f, 1.0f}, tint(0), mirrorHorizontal(0), mirrorVertical(0)
{
}

void StageWingDesc::SaveToBlob(std::vector<uint8_t>& out, IP3DMatBlobReplaceName* replacer) const
{
    CtvxSaver saver(replacer);
    const uint32_t image = saver.SaveMaterialName(imageName.c_str());
    const uint32_t second = saver.SaveString(secondName.c_str());

    std::vector<uint8_t> record;
    // The record is 39 bytes: two size words at 0 and 4, name numbers at 8 and 12, horizon at 16,
    // colour at 20 to 35 and three flag bytes at 36 to 38. LoadFromBlob reads by these offsets, so
    // both must change together.
    AppendU32(record, kRecordSize);
    AppendU32(record, kRecordSize);
    AppendU32(record, image);
    AppendU32(record, second);
    AppendF32(record, horizonFraction);
    for (float c : color)
        AppendF32(record, c);
    record.push_back(tint);
    record.push_back(mirrorHorizontal);
    record.push_back(mirrorVertical);

    const uint32_t main = saver.AddRecord(record.data(), static_cast<uint32_t>(record.size()), true, true, 0);
    // Nothing has been appended to `out` yet, so a failure leaves it as it was.
    if (main == 0)
        return;
    AppendU32(out, main);
    saver.AppendTo(out);
}

void StageWingDesc::LoadFromBlob(const void* blob, uint32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(blob);
    if (!bytes || size <= 4)
        return;
    CtvxLoader loader(bytes + 4, size - 4);
    const uint8_t* record = nullptr;
    uint32_t length = 0;
    // A main record shorter than the part this reader understands is not read at all.
    if (!loader.GetRecord(ReadU32(bytes), &record, &length) || length < kRecordSize ||
        ReadU32(record + 4) < kRecordSize)
        return;
    loader.GetString(ReadU32(record + 8), imageName);
    loader.GetString(ReadU32(record + 12), secondName);
    horizonFraction = ReadF32(record + 16);
    for (int i = 0; i < 4; ++i)
        color[i] = ReadF32(record + 20 + 4 * i);
    tint = record[36];
    mirrorHorizontal = record[37];
    mirrorVertical = record[38];
}
