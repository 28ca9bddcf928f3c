// Records of objects, materials, lights, animations and tagged blocks, put together by hand from
// their layouts, read into engine objects.
#include "ProjectFixture.h"

#include "engine/core/Light_.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/Model_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/Object_.h"
#include "projectfile/ReadR3E.h"

#include <cmath>
#include <cstring>

namespace projectfiletest {
namespace {

// Drives the project reader from hand-built bytes: a test fills record payloads, frames them with
// AddRecord, wraps them into a file with FileOf, and passes that to Read, which fills a
// ReadResult. The checks then query the resulting objects, lights and models through the engine's
// getters. Object slots count from 0, whereas material sets, light groups and lights are named
// from 1, with 0 standing for none. Models, lights and materials fetched through getters are
// released by the test, while the entries of a ReadResult go with it. The partial-read flag lives
// outside the result and describes the latest read, so it is checked before another one starts.
class Reader : public ProjectFixture {};

// Writes one instance: slot, set and a 64-byte matrix make 72 bytes, and the optional light group
// brings it to 76. Pass null for group where the record form has no such word, or the bytes that
// follow shift by four.
void AppendInstance(Stream& s, uint32_t slot, uint32_t set, const D3DXMATRIX& placement, const uint32_t* group)
{
    s.AppendU32(slot);
    s.AppendU32(set);
    AppendMatrix(s, placement);
    if (group)
        s.AppendU32(*group);
}

// An object record of type 5 or 8: sizes, instances, then the model blob.
Stream ObjectRecord(uint32_t type, const Bytes& blob, const std::vector<std::pair<uint32_t, uint32_t>>& slotsAndSets,
                    uint32_t instanceSize = 76)
{
    // The blob size leads although the blob comes last, because the instances stand between the
    // two.
    Stream s = Payload({uint32_t(blob.size()), uint32_t(slotsAndSets.size())});
    // Type 8 alone states its instance size, so the same type can carry instances with or without
    // the group word.
    if (type == 8)
        s.AppendU32(instanceSize);
    const uint32_t group = 0;
    // The slot doubles as the x position, so a test can tell from the transform which instance an
    // object came from: slot 5 sits at x = 5. A type 8 record with instanceSize 72 leaves out the
    // group word to match the size it states.
    for (const auto& [slot, set] : slotsAndSets)
        AppendInstance(s, slot, set, Translation(float(slot), 0, 0), type == 8 && instanceSize > 72 ? &group : nullptr);
    AppendBytes(s, blob);
    return s;
}

// Copies the colour out before the description is freed; the material itself is not released here
// and stays the caller's.
D3DCOLORVALUE ColorOf(Material_* material)
{
    MaterialDescStruct_TYP* desc = nullptr;
    EXPECT_EQ(S_OK, MaterialGetDesc(material, &desc));
    const D3DCOLORVALUE color = desc->color;
    FreeMaterialDesc(&desc);
    return color;
}

// Returns one entry per part, null where the part has no material. Only the array is freed here.
std::vector<Material_*> PartMaterials(Object_* object)
{
    Material_** list = nullptr;
    UINT count = 0;
    EXPECT_EQ(S_OK, ObjectGetPartMaterials(object, &list, &count));
    std::vector<Material_*> out(list, list + count);
    delete[] list;  // the references go with the vector; the caller releases them
    return out;
}

TEST_F(Reader, ObjectsLandInTheirSlots)
{
    Model_* model = TwoPartCube(Color(1, 0, 0), Color(0, 1, 0));
    const Bytes blob = ModelBlob(model);
    Stream records;
    AddRecord(records, 8, ObjectRecord(8, blob, {{0, 0}, {5, 0}}));
    // The second record uses 72-byte instances, so both sizes of type 8 are read from one file.
    // Its slot 2 falls between slots 0 and 5 of the first record.
    AddRecord(records, 8, ObjectRecord(8, blob, {{2, 0}}, 72));
    ReadResult r;
    Read(FileOf({records}), r);
    ASSERT_EQ(S_OK, r.hr);
    // The list reaches to the highest slot named: slot 5 makes six entries, and 1, 3 and 4 stay
    // null.
    ASSERT_EQ(6u, r.objects.Size());
    for (size_t i : {1, 3, 4})
        EXPECT_EQ(nullptr, r.objects.At(i)) << i;
    for (uint32_t slot : {0, 2, 5}) {
        Object_* object = r.objects.At(slot);
        ASSERT_NE(nullptr, object) << slot;
        D3DXMATRIX placement;
        ASSERT_EQ(S_OK, ObjectGetTransform(object, &placement));
        EXPECT_EQ(float(slot), placement._41) << slot;
    }
    // Objects of one record share the model.
    Model_* a = nullptr;
    Model_* b = nullptr;
    // ObjectGetModel hands out a reference each time, so both a and b are released below even
    // though they are the same model.
    ObjectGetModel(r.objects.At(0), &a);
    ObjectGetModel(r.objects.At(5), &b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(2u, a->m_partCount);
    a->Release();
    b->Release();
}

TEST_F(Reader, EveryObjectRecordForm)
{
    Model_* model = TwoPartCube(nullptr, nullptr);
    const Bytes blob = ModelBlob(model);
    // The type 1 layout differs in order: blob size, blob, instance count, then 72-byte instances.
    // Types 5 and 8 put the count and the instances ahead of the blob.
    Stream oldest = Payload({uint32_t(blob.size())});
    AppendBytes(oldest, blob);
    oldest.AppendU32(1);
    AppendInstance(oldest, 1, 0, Translation(1, 0, 0), nullptr);
    struct Case {
        uint32_t type;
        Stream payload;
    };
    // The three payloads describe the same object in slot 1, so one set of checks fits them all,
    // including the empty slot 0 in front of it.
    const Case cases[] = {{1, oldest}, {5, ObjectRecord(5, blob, {{1, 0}})}, {8, ObjectRecord(8, blob, {{1, 0}})}};
    for (const Case& c : cases) {
        Stream records;
        AddRecord(records, c.type, c.payload);
        ReadResult r;
        Read(FileOf({records}), r);
        ASSERT_EQ(2u, r.objects.Size()) << c.type;
        EXPECT_EQ(nullptr, r.objects.At(0)) << c.type;
        ASSERT_NE(nullptr, r.objects.At(1)) << c.type;
        D3DXMATRIX placement;
        ObjectGetTransform(r.objects.At(1), &placement);
        EXPECT_EQ(1.0f, placement._41) << c.type;
    }
}

// Three instances share one model whose parts are empty. Two of them name set 1, the archive in
// record 2, and the last names set 0, which is no set.
TEST_F(Reader, FirstInstanceFillsEmptyPartsOthersTakeOverrides)
{
    Model_* model = TwoPartCube(nullptr, nullptr);
    Stream records;
    AddRecord(records, 2, Archive({Color(0, 0, 1), Color(0, 1, 0)}));
    AddRecord(records, 8, ObjectRecord(8, ModelBlob(model), {{0, 1}, {1, 1}, {2, 0}}));
    ReadResult r;
    Read(FileOf({records}), r);
    ASSERT_EQ(3u, r.objects.Size());

    Model_* read = nullptr;
    ObjectGetModel(r.objects.At(0), &read);
    Material_* part1 = nullptr;
    ASSERT_EQ(S_OK, ModelGetPartMaterial(read, 1, &part1));
    ASSERT_NE(nullptr, part1) << "the empty part took the set's material";
    // Part 1 takes the archive's second material, the green one, so set materials are matched to
    // parts by position.
    EXPECT_EQ(1.0f, ColorOf(part1).g);
    ReleaseMaterial(&part1);

    // Blobs carry no materials: the first object fills the model's parts, the second takes
    // overrides, the one without set shows the model's.
    const uint8_t expectedFromModel[3][2] = {{1, 1}, {0, 0}, {1, 1}};
    for (size_t i = 0; i < 3; ++i) {
        auto* object = r.objects.At(i);
        for (uint32_t part = 0; part < 2; ++part) {
            // Starts at 9, which is neither expected value, so a call that leaves the flag
            // untouched fails the check.
            uint8_t fromModel = 9;
            Material_* material = object->GetPartMaterial(part, &fromModel);
            EXPECT_EQ(expectedFromModel[i][part], fromModel) << i << " " << part;
            if (material)
                material->Release();
        }
    }
    read->Release();
}

TEST_F(Reader, LightsLightGroupsAndPartSettings)
{
    const ModelLightInput modelLight = {{1, 1, 1}, {0, 0, 5}, {0, 0}};
    Model_* model = MakeModel(rendertest::Cube(), {rendertest::PartRecord(0, 6), rendertest::PartRecord(6, 6)}, 0,
                              {modelLight});
    LightDescStruct_TYP desc;
    LightDescSetDefaults(&desc);
    // A range of 42 marks this light. The same blob goes into records 12 and 9, and the value is
    // looked for again on both paths.
    desc.light.Range = 42.0f;
    Light_* light = nullptr;
    ASSERT_EQ(S_OK, CreateLight(&desc, &light));
    uint8_t* lightBlob = nullptr;
    uint32_t lightSize = 0;
    ASSERT_EQ(S_OK, LightSaveToBlob(light, &lightBlob, &lightSize));
    const Bytes tvlg(lightBlob, lightBlob + lightSize);
    FreeArray(&lightBlob);
    ReleaseLight(&light);

    Stream records;
    // Record 12: a light with its transform; record 9: a group lighting record 0 of the model.
    Stream lightRecord = Payload({uint32_t(tvlg.size())});
    AppendBytes(lightRecord, tvlg);
    AppendMatrix(lightRecord, Translation(3, 4, 5));
    AddRecord(records, 12, lightRecord);
    // The leading 0 is the index of the model's own light that this group replaces, followed by
    // the size of the light blob.
    Stream group = Payload({0, uint32_t(tvlg.size())});
    AppendBytes(group, tvlg);
    AddRecord(records, 9, group);
    Stream object = Payload({0, 1, 76});  // blob size filled below
    const uint32_t one = 1;
    // Group 1 names the first record 9 of the file; 0 would mean no group.
    AppendInstance(object, 0, 0, Translation(0, 0, 0), &one);
    const Bytes blob = ModelBlob(model);
    AppendBytes(object, blob);
    Bytes objectBytes = object.Bytes();
    // Overwrites the first word, which was left at 0 above. The patch has to happen before
    // AddRecord takes the bytes.
    PutU32(objectBytes, 0, uint32_t(blob.size()));
    AddRecord(records, 8, objectBytes);
    // Record 10: three lights for one instance, then settings for both parts.
    Stream lights = Payload({0, 3, 4, 1, 7, 9});
    lights.AppendByte(1);
    lights.AppendU32(2);
    // Each part record is 14 floats (56 bytes), 7 single bytes and 7 bytes of padding, 70 in
    // total. The reader has to step by the stated size: stepping by 63 would start part 1 inside
    // the padding of part 0.
    lights.AppendU32(70);  // records longer than the 63 bytes read
    for (int part = 0; part < 2; ++part) {
        for (int i = 0; i < 14; ++i)
            lights.AppendFloat(float(part * 100 + i));
        lights.Append("\x01\x02\x03\x04\x05\x06\x07", 7);
        lights.Append("padding", 7);
    }
    AddRecord(records, 10, lights);

    ReadResult r;
    Read(FileOf({records}), r);
    ASSERT_EQ(1u, r.objects.Size());
    ASSERT_EQ(1u, r.lights.Size());
    LightDescStruct_TYP readDesc;
    LightGetDescription(r.lights.At(0), &readDesc);
    EXPECT_EQ(42.0f, readDesc.light.Range);
    D3DXMATRIX transform;
    LightGetTransform(r.lights.At(0), &transform);
    EXPECT_EQ(4.0f, transform._42);

    Object_* o = r.objects.At(0);
    Light_* attached = nullptr;
    ASSERT_EQ(S_OK, ObjectGetLight(o, &attached));
    // Of the numbers 1, 7 and 9 in record 10, only 1 names a light in this file, and it is the
    // first entry of the list.
    EXPECT_EQ(r.lights.At(0), attached);
    ReleaseLight(&attached);
    Light_* recordLight = nullptr;
    ASSERT_EQ(S_OK, ObjectGetModelLight(o, 0, &recordLight));
    ASSERT_NE(nullptr, recordLight);
    LightGetDescription(recordLight, &readDesc);
    EXPECT_EQ(42.0f, readDesc.light.Range);
    ReleaseLight(&recordLight);

    Model_* read = nullptr;
    ObjectGetModel(o, &read);
    tolmVector<PartSettings> settings;
    ModelGetPartSettings(read, &settings);
    ASSERT_EQ(2u, settings.Size());
    // Part p holds the value p * 100 + i in word i, so 101 is word 1 of part 1. A wrong offset or
    // a mixed-up part shows in the number itself.
    EXPECT_EQ(101.0f, settings.At(1).preferredDirection[1]);
    const float categoryWord = 103.0f;  // the fourth word of part 1
    // The category is an integer in the file, but the test wrote that word as a float. The bits of
    // 103.0f are therefore copied into an integer for the comparison, not converted.
    int32_t category;
    std::memcpy(&category, &categoryWord, 4);
    EXPECT_EQ(category, settings.At(1).category);
    EXPECT_EQ(113.0f, settings.At(1).alternativeDirection[2]);
    // The seven bytes hold 1 to 7: the fourth is settingValue[3] and the last is the emitter.
    EXPECT_EQ(4, settings.At(0).settingValue[3]);
    EXPECT_EQ(7, settings.At(0).emitter);
    read->Release();
}

TEST_F(Reader, AnimationsAndTaggedBlocksReachTheirModels)
{
    Model_* model = TwoPartCube(nullptr, nullptr);
    const Bytes blob = ModelBlob(model);
    Stream records;
    // Blocks may come before the objects they belong to.
    const Bytes embedded = EmbeddedAnimationBlock(2.0f);
    // Each block is a tag, a size, the number of its target and then the data. Two blocks follow
    // each other in one record, so the second is found only if the first one's size is honoured.
    Stream blocks = Payload({0x555, 3, 0});
    blocks.Append("abc", 3);
    blocks.AppendU32(20);
    blocks.AppendU32(uint32_t(embedded.size()));
    blocks.AppendU32(1);
    AppendBytes(blocks, embedded);
    AddRecord(records, 7, blocks);
    AddRecord(records, 8, ObjectRecord(8, blob, {{0, 0}}));
    // The same blob in a second record gives a model of its own; otherwise the two could not end
    // up with different animations and blocks below.
    AddRecord(records, 8, ObjectRecord(8, blob, {{1, 0}}));
    Stream animation = Payload({0});
    AppendBytes(animation, MarkedAnimationBlob(1.0f));
    // Bytes after the animation blob must not keep it from being read.
    animation.Append("trailing", 8);
    AddRecord(records, 3, animation);

    ReadResult r;
    Read(FileOf({records}), r);
    ASSERT_EQ(2u, r.objects.Size());
    Model_* first = nullptr;
    Model_* second = nullptr;
    ObjectGetModel(r.objects.At(0), &first);
    ObjectGetModel(r.objects.At(1), &second);
    EXPECT_EQ(1.0f, AnimationMark(first));
    // The embedded block became the second model's animation instead of a block.
    EXPECT_EQ(2.0f, AnimationMark(second));
    ASSERT_EQ(1u, first->m_taggedBlocks.size());
    EXPECT_EQ(0x555u, first->m_taggedBlocks[0].tag);
    EXPECT_EQ(0, std::memcmp("abc", first->m_taggedBlocks[0].data, 3));
    EXPECT_TRUE(second->m_taggedBlocks.empty());
    first->Release();
    second->Release();
}

TEST_F(Reader, IndicesThatNameNothingAreIgnored)
{
    Model_* model = TwoPartCube(Color(1, 0, 0), Color(0, 1, 0));
    const Bytes blob = ModelBlob(model);
    // Slot 0 is valid but set 9 does not exist, and neither does light group 9 below. The object
    // must still be made, just without them.
    Stream object = Payload({uint32_t(blob.size()), 1, 76, 0, 9});
    AppendMatrix(object, Translation(0, 0, 0));
    object.AppendU32(9);  // light group
    AppendBytes(object, blob);
    Stream records;
    AddRecord(records, 8, object);
    AddRecord(records, 10, Payload({0, 1, 4, 9, 0}));  // light 9, no part settings
    // Here the light number would be plausible but object 50 does not exist; the animation below
    // names the same missing target.
    AddRecord(records, 10, Payload({50, 1, 4, 1, 0}));
    Stream animation = Payload({50});
    AppendBytes(animation, MarkedAnimationBlob(1.0f));
    AddRecord(records, 3, animation);
    ReadResult r;
    Read(FileOf({records}), r);
    ASSERT_EQ(1u, r.objects.Size());
    ASSERT_NE(nullptr, r.objects.At(0));
    Light_* light = nullptr;
    ObjectGetLight(r.objects.At(0), &light);
    EXPECT_EQ(nullptr, light);
    // Blobs carry no materials, and set 9 does not exist.
    std::vector<Material_*> parts = PartMaterials(r.objects.At(0));
    EXPECT_EQ((std::vector<Material_*>{nullptr, nullptr}), parts);
    Model_* read = nullptr;
    ObjectGetModel(r.objects.At(0), &read);
    EXPECT_TRUE(std::isnan(AnimationMark(read)));
    read->Release();
}

TEST_F(Reader, RefusedFilesTouchNothing)
{
    Stream records;
    AddRecord(records, 14, Payload({0, 0, 0, 16, 0}));
    Bytes file = FileOf({records});
    file[16] = 2;  // version 2
    ReadResult r;
    // An address that is never dereferenced, used only to see that a refused read leaves the list
    // alone. It must be out of the list before r is destroyed, since ReadResult releases its
    // objects.
    Object_* marker = reinterpret_cast<Object_*>(uintptr_t(0x10));
    r.objects.PushBack(marker);
    Read(file, r);
    EXPECT_EQ(E_FAIL, r.hr);
    ASSERT_EQ(1u, r.objects.Size());
    EXPECT_EQ(marker, r.objects.At(0));
    r.objects.Clear();
    // Still the 0x5A fill from before the read, so a refused file wrote nothing into the start
    // view or the light settings.
    EXPECT_EQ(0x5A, r.startView.present);
    EXPECT_EQ(0x5A5A5A5Au, r.lightSettings.categoryLevel);
    EXPECT_EQ(0u, r.timeLow);

    // From a path the list is emptied first.
    r.objects.PushBack(nullptr);
    EXPECT_EQ(E_FAIL, ReadR3EFile("/nonexistent/project.qrb", &r.objects, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, kAccepted));
    EXPECT_EQ(0u, r.objects.Size());
    EXPECT_EQ(E_FAIL, ReadR3EFile(nullptr, &r.objects, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, kAccepted));

    // An accepted file without objects yields one empty slot.
    ReadResult empty;
    Read(FileOf({}), empty);
    EXPECT_EQ(S_OK, empty.hr);
    ASSERT_EQ(1u, empty.objects.Size());
    EXPECT_EQ(nullptr, empty.objects.At(0));

    EXPECT_FALSE(LastR3EReadWasPartial());

    uint8_t* block = nullptr;
    // A null address is an error, while the address of a null buffer is fine: there is nothing to
    // free.
    EXPECT_EQ(E_POINTER, FreeR3EBuffer(nullptr));
    EXPECT_EQ(S_OK, FreeR3EBuffer(&block));
}

TEST_F(Reader, APartlyReadFileSaysSo)
{
    Stream first;
    AddRecord(first, 14, Payload({0, 0, 0, 16, 0}));
    Stream second;
    AddRecord(second, 15, Payload({1, 2, 3}));
    // The two records go into separate chunks, so a cut at the end of the file can leave the first
    // one whole.
    const Bytes intact = FileOf({first, second});
    ReadResult whole;
    Read(intact, whole);
    EXPECT_EQ(S_OK, whole.hr);
    EXPECT_FALSE(LastR3EReadWasPartial());

    // A cut file still reads what it holds, and says that it was cut.
    ReadResult cut;
    Read(Bytes(intact.begin(), intact.end() - 100), cut);
    EXPECT_EQ(S_OK, cut.hr);
    EXPECT_TRUE(LastR3EReadWasPartial());

    // A refused file is no partial read.
    Bytes refused = intact;
    refused[16] = 2;
    ReadResult none;
    // This read follows a partial one, so the flag must be cleared by the refusal and not carried
    // over from the cut file.
    Read(refused, none);
    EXPECT_EQ(E_FAIL, none.hr);
    EXPECT_FALSE(LastR3EReadWasPartial());
}

}  // namespace
}  // namespace projectfiletest
