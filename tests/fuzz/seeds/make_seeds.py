#!/usr/bin/env python3
"""Writes the fuzz seeds made by hand that are binary or carry binary parts, each into
tests/fuzz/seeds/<target>/. Each seed reaches a path of its reader that the files gathered from
outside do not: pictures in rich text, damaged pictures, chunks and keys no exporter wrote.
Run it again after changing it; `scripts/fuzz seed` then takes the seeds into the corpora."""
import os
import struct
import subprocess
import zlib

here = os.path.dirname(os.path.abspath(__file__))
data = os.path.join(here, "..", "..", "data")


def read(*path):
    with open(os.path.join(data, *path), "rb") as f:
        return f.read()


def write(target, name, content):
    folder = os.path.join(here, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(content if isinstance(content, bytes) else content.encode("latin-1"))


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png(width, height, rows, colour_type=6, depth=8):
    """A PNG of the given rows (bytes without their filter byte)."""
    raw = b"".join(b"\0" + row for row in rows)
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b"")


def jpeg_with_size(jpeg, width, height):
    """The JPEG with the frame size in its first SOF marker replaced."""
    i = 2
    while i + 4 <= len(jpeg):
        marker, length = jpeg[i + 1], struct.unpack(">H", jpeg[i + 2:i + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            return jpeg[:i + 5] + struct.pack(">HH", height, width) + jpeg[i + 9:]
        i += 2 + length
    raise ValueError("no frame header")


def rtf_seeds():
    t = "fuzz_richedit_rtf"
    translucent = png(2, 2, [bytes([255, 0, 0, 128, 0, 255, 0, 255]), bytes([0, 0, 255, 0, 9, 9, 9, 64])])
    grey = read("images", "grey.jpg")
    head = r"{\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}{\f1 Times \{New\} Roman;}}" \
           r"{\colortbl;\red255\green0\blue0;;\red0\green0\blue300;}"
    # Pictures as hex, with goal sizes and scaling, inside a shape picture and beside its
    # stand-in; a JPEG given as \bin bytes.
    write(t, "pictures.rtf",
          head + r"\pard\qc\cf1 Bild:{\*\shppict{\pict\pngblip\picw2\pich2\picwgoal600\pichgoal300\picscalex150\picscaley50 "
          + translucent.hex() + r"}}{\nonshppict{\pict\wmetafile8 0102}}\par"
          + r"{\pict\jpegblip\picw8\pich8 " + grey.hex().upper() + r"}\par"
          + r"{\pict\jpegblip\bin" + str(len(grey)) + " " + grey.decode("latin-1") + r"}\cf9 x\cf2 y\par}")
    # Pictures that do not decode or are too large, a picture of unknown kind, an empty one and
    # one outside the text (in a skipped destination).
    huge_png = png(40000, 1, [bytes(4 * 40000)])
    bad_png = translucent[:-30]
    write(t, "bad_pictures.rtf",
          head + r"{\pict\pngblip " + huge_png[:80].hex() + r"}{\pict\pngblip " + bad_png.hex() + "}"
          + r"{\pict\jpegblip " + jpeg_with_size(grey, 40000, 40000).hex() + "}"
          + r"{\pict\jpegblip " + grey[:len(grey) // 2].hex() + r"}{\pict\jpegblip 00}"
          + r"{\pict\jpegblip}{\pict\emfblip 0a0b}{\pict\pngblip\*\blipuid 0102 0}"
          + r"{\pict\pngblip\bin}{\pict\jpegblip 0G 1 g}{\header{\pict\pngblip " + translucent.hex() + r"}}\par}")
    # Unicode with stand-ins (also a \bin one), surrogate pairs, lone halves, characters out
    # of range, and symbols and tables the reader keeps or skips.
    write(t, "unicode.rtf",
          head + r"\uc1\u8364?\u-10179?\u-8704?\u-8704?\u-10179 x\u1114112?\u-1?\uc2\u233\bin2 ab c"
          + r"\uc0\u246\~\_\-\:\|\{\}\\\emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote\tab\line"
          + r"{\*\unknowndest ignored}{\*\fonttbl{\f2 Courier;}}{\*\shppict x}\'e4\'FF\'zz"
          + "\r\n\\\n" + r"\par\pard\li-99999\ri99999\fi20\sb-5\sa30\tx0\tx720\tx720\tx360\deftab0\deftab720"
          + r"\plain\fs\fs9999\b\i0\ul\ulnone\ql\qr\qj\f1 text}")
    # Tables and pictures marked ignorable, words out of place in tables, more tab stops than a
    # paragraph keeps, escaped hex inside a picture.
    write(t, "destinations.rtf",
          r"{\rtf1{\*\fonttbl\b{\f3\b Mono;}}{\*\colortbl\f1\red9;}{\*\pict\pngblip " + translucent.hex()
          + r"}{\pict\pngblip\'41 zz " + translucent.hex() + "}" + "".join(r"\tx%d" % (100 * i) for i in range(1, 80))
          + r" tabs\par}")
    # Plain text, which the control shows a paragraph per line.
    write(t, "plain.txt", "first line\r\nsecond\rthird\nfourth \x80\xe4\x81\r")
    # Groups nested deeper than the reader keeps.
    write(t, "deep.rtf", r"{\rtf1 " + "{" * 300 + r"\b x" + "}" * 300 + r"\par}")


def chunk(kind, *parts):
    body = b"".join(parts)
    return struct.pack("<HI", kind, 6 + len(body)) + body


def floats(*values):
    return struct.pack("<%df" % len(values), *values)


def track(flags, keys, values):
    """A keyframer track: keys of (frame, key flags, extra floats, value floats)."""
    out = struct.pack("<H8xI", flags, len(keys))
    for frame, key_flags, extra, value in keys:
        out += struct.pack("<IH", frame, key_flags) + floats(*extra) + floats(*value)
    assert values
    return out


def mesh_3ds(name, groups_inside=True):
    vertices = chunk(0x4110, struct.pack("<H", 3), floats(0, 0, 0, 1, 0, 0, 0, 1, 0))
    group = chunk(0x4130, b"Stein\0", struct.pack("<HH", 1, 0))
    faces = chunk(0x4120, struct.pack("<HHHHH", 1, 0, 1, 2, 7), group if groups_inside else b"")
    coords = chunk(0x4140, struct.pack("<H", 3), floats(0, 0, 1, 0, 0, 1))
    matrix = chunk(0x4160, floats(1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7))
    return chunk(0x4000, name + b"\0", chunk(0x4100, vertices, faces, b"" if groups_inside else group, coords, matrix))


def material_3ds(name, opacity_name, transparency, self_illumination):
    def colour(kind, sub):
        return chunk(kind, sub)

    def percent(kind, value):
        return chunk(kind, chunk(0x0030, struct.pack("<h", value)))

    def texture_map(kind, file_name, *extra):
        return chunk(kind, chunk(0x0030, struct.pack("<h", 60)), chunk(0xA300, file_name + b"\0"), *extra)

    scaled = (chunk(0xA354, floats(2)), chunk(0xA356, floats(0.5)), chunk(0xA358, floats(0.25)),
              chunk(0xA35A, floats(-1)), chunk(0xA35C, floats(45)), chunk(0xA351, b"\0\0"))
    return chunk(0xAFFF, chunk(0xA000, name + b"\0"),
                 colour(0xA010, chunk(0x0011, b"\x10\x20\x30") + chunk(0x0012, b"\x11\x21\x31")),
                 colour(0xA020, chunk(0x0010, floats(0.5, 0.25, 1)) + chunk(0x0013, floats(0.4, 0.3, 0.2))),
                 colour(0xA030, chunk(0x0011, b"\xff\xff\xff")),
                 percent(0xA040, 40), percent(0xA041, 80), percent(0xA050, transparency),
                 percent(0xA084, self_illumination), chunk(0xA080), chunk(0xA081),
                 texture_map(0xA200, b"ziegel.jpg", *scaled), texture_map(0xA210, opacity_name),
                 texture_map(0xA220, b"himmel.jpg", chunk(0xA35A, floats(3))),
                 texture_map(0xA230, b"relief.jpg", chunk(0xA35C, floats(10))),
                 texture_map(0xA200, b"a_name_longer_than_twelve.jpg"))


def node_3ds(name, parent, node_id, range_flags):
    all_extras = (0x1F, (0.1, 0.2, 0.3, 0.4, 0.5))
    position = track(range_flags, [(0, 0, (), (1, 2, 3)), (10, 0x1F, all_extras[1], (4, 5, 6)), (5, 0x3, (0.5, 0.5), (0, 0, 0))], 3)
    rotation = track(range_flags, [(0, 0, (), (0, 0, 0, 0)), (10, 0x8, (0.1,), (1.5, 0, 0, 1))], 4)
    scale = track(range_flags, [(3, 0x10, (0.2,), (2, 2, 2))], 3)
    return chunk(0xB002, chunk(0xB030, struct.pack("<h", node_id)),
                 chunk(0xB010, name + b"\0", struct.pack("<HHh", 0, 0, parent)),
                 chunk(0xB011, b"Kopie\0"), chunk(0xB013, floats(0.5, 0.5, 0)),
                 chunk(0xB020, position), chunk(0xB021, rotation), chunk(0xB022, scale),
                 chunk(0xB014, floats(0, 0, 0, 1, 1, 1)))


def three_ds_seeds():
    t = "fuzz_engine_3ds"
    lights = chunk(0x4000, b"Lampen\0",
                   chunk(0x4600, floats(1, 2, 3), chunk(0x0010, floats(1, 0.9, 0.8)),
                         chunk(0x4610, floats(0, 0, 0, 20, 40)), chunk(0x4620), chunk(0x465B, floats(2.5))),
                   chunk(0x4600, floats(4, 5, 6)))
    editor = chunk(0x3D3D, chunk(0x3D3E, struct.pack("<I", 3)), chunk(0x0100, floats(0.0254)),
                   material_3ds(b"Stein", b"ziegel.jpg", 30, 50), material_3ds(b"Glas", b"glas.jpg", -40, 0),
                   mesh_3ds(b"Wand"), mesh_3ds(b"Dach", groups_inside=False), lights)
    keyframer = chunk(0xB000, chunk(0xB00A, b"\0" * 8), node_3ds(b"Wand", -1, 0, 0), node_3ds(b"Dach", 0, 1, 2),
                      node_3ds(b"Dach", 0, 2, 3), node_3ds(b"a_longer_node_name", 7, 3, 1))
    write(t, "every_chunk.3ds", chunk(0x4D4D, chunk(0x0002, struct.pack("<I", 3)), editor, keyframer))
    # The other main chunk id, and editor and keyframer chunks without a main chunk around them.
    write(t, "alternative_main.3ds", chunk(0xC23D, editor))
    write(t, "bare_sections.3ds", editor + keyframer)
    # Meshes below a camera, its target, a light and a spotlight: the camera rolls and moves, the
    # spotlight looks straight down at its target, a camera has no target and two nodes name each
    # other as parents.
    def other_node(kind, name, node_id, parent, *tracks):
        return chunk(kind, chunk(0xB030, struct.pack("<h", node_id)), chunk(0xB010, name + b"\0", struct.pack("<HHh", 0, 0, parent)),
                     *tracks)

    moves = chunk(0xB020, track(0, [(0, 0, (), (0, -50, 10)), (20, 0, (), (0, -40, 10))], 3))
    rolls = chunk(0xB024, track(0, [(0, 0, (), (0,)), (30, 1, (0.5,), (45,))], 1))
    still = chunk(0xB020, track(0, [(0, 0, (), (0, 0, 0))], 3))
    keyframer_nodes = chunk(0xB000, other_node(0xB003, b"Kamera", 10, -1, moves, rolls),
                            other_node(0xB004, b"Kamera", 11, -1, still), other_node(0xB005, b"Licht", 12, -1, moves),
                            other_node(0xB007, b"Spot", 13, -1, chunk(0xB020, track(0, [(0, 0, (), (0, 0, 9))], 3))),
                            other_node(0xB006, b"Spot", 14, -1, still), other_node(0xB003, b"Allein", 15, 16),
                            other_node(0xB005, b"Kreis", 16, 15), other_node(0xB003, b"Leer", 17, -1),
                            other_node(0xB004, b"Leer", 18, -1, chunk(0xB020, track(0, [(0, 0, (), (0, 0, 0))], 3))),
                            node_3ds(b"Wand", 10, 0, 0), node_3ds(b"Dach", 13, 1, 0), node_3ds(b"Dach", 11, 2, 0),
                            node_3ds(b"Wand", 15, 3, 0), node_3ds(b"Wand", 17, 4, 0), node_3ds(b"Dach", 12, 5, 0))
    write(t, "keyframer_nodes.3ds", chunk(0x4D4D, editor, keyframer_nodes))
    # A light whose sub-chunks are cut short.
    write(t, "short_light.3ds", chunk(0x4D4D, chunk(0x3D3D, mesh_3ds(b"Wand"), chunk(0x4000, b"L\0",
          chunk(0x4600, floats(1, 2, 3), chunk(0x4610, floats(0)))))))


X_MESH = """Mesh Dreieck {
 4; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;;
 2; 3;0,1,2;, 3;1,3,2;;
%s}
"""


def x_text(body):
    return "xof 0303txt 0032\n" + body


def x_mesh(*parts):
    return X_MESH % "".join(" " + p + "\n" for p in parts)


def xfile_seeds():
    t = "fuzz_d3dx8_xfile"
    material = "Material Gut { 1.5;0.5;0.25;1.0;; 8.0; 1.0;1.0;1.0;; 0.0;0.0;0.0;; TextureFilename { \"holz.bmp\"; } }\n"
    # Materials by reference and in place, colours above one, vertex colours, duplication indices
    # and skin weights; infinities and NaNs as some writers print them; a frame naming a mesh
    # that is not one.
    write(t, "mesh_parts.x", x_text(material + "Frame Wurzel { FrameTransformMatrix { 1.#INF,0,0,0, 0,-1.#INF,0,0, 0,0,1.#QNAN0,0, 0,0,0,1.#IND00;; }\n"
          + x_mesh("MeshMaterialList { 2; 2; 0,1;; {Gut} Material { 2;2;2;2;; 1; 0;0;0;; 0;0;0;; TextureFileName { \"stein.png\"; } } }",
                   "MeshVertexColors { 2; 0;1.0;0.5;2.0;1.0;;, 3;0.0;0.0;0.0;0.0;;; }",
                   "VertexDuplicationIndices { 4; 2; 0,1,0,1; }",
                   "SkinWeights { \"Knochen\"; 2; 0,1; 0.5,0.5; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }")
          + "{Gut} }\n"))
    # Each of these is refused for one fault of its own.
    faults = {
        "short_material": "Material Kurz { 1;1;1;1;; }\n" + x_mesh("MeshMaterialList { 1; 2; 0,0;; {Kurz} }"),
        "short_diffuse": x_mesh("MeshMaterialList { 1; 1; 0;; Material { 1;1; } }"),
        "empty_texture_name": x_mesh("MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 2; 1;1;1;; 0;0;0;; TextureFilename { } } }"),
        "short_power": x_mesh("MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; } }"),
        "short_specular": x_mesh("MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 2; 1;1;; } }"),
        "short_emissive": x_mesh("MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 2; 1;1;1;; 0;; } }"),
        "texture_without_name": x_mesh("MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 2; 1;1;1;; 0;0;0;; TextureFilename { 7; } } }"),
        "material_index_out_of_range": x_mesh("MeshMaterialList { 1; 2; 0,5;; Material { 1;1;1;1;; 2; 1;1;1;; 0;0;0;; } }"),
        "material_list_short": x_mesh("MeshMaterialList { 1; 9; 0;; }"),
        "vertex_colour_index": x_mesh("MeshVertexColors { 1; 9;1;1;1;1;;; }"),
        "vertex_colour_short": x_mesh("MeshVertexColors { 1; 0;1;1;; }"),
        "vertex_colour_count": x_mesh("MeshVertexColors { 99; 0;1;1;1;1;;; }"),
        "duplication_short": x_mesh("VertexDuplicationIndices { 4; 2; 0,1; }"),
        "duplication_count": x_mesh("VertexDuplicationIndices { 40; 2; 0; }"),
        "duplication_forward": x_mesh("VertexDuplicationIndices { 4; 2; 0,3,0,1; }"),
        "skin_short": x_mesh("SkinWeights { \"K\"; 4; 0,1; 0.5; }"),
        "frame_transform_short": "Frame F { FrameTransformMatrix { 1,0,0; } " + x_mesh() + "}\n",
        "frame_names_no_mesh": "Material M { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; }\nFrame F { {M} {Fehlt} }\n" + x_mesh(),
        "frame_names_mesh": x_mesh() + "Frame F { {Dreieck} }\n",
        "material_other_children": x_mesh("MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 2; 1;1;1;; 0;0;0;; {Fehlt} Effekt { 1; } } }"),
    }
    for name, body in faults.items():
        write(t, name + ".x", x_text(body))
    # Frames and data objects nested deeper than the reader follows.
    write(t, "deep_frames.x", x_text("Frame A { " * 300 + x_mesh() + "}" * 300))
    write(t, "deep_objects.x", x_text("Nest { " * 210 + "}" * 210))

    # Binary: integer and float lists that end early, and a file of 64-bit floats.
    def name(text):
        return struct.pack("<HI", 1, len(text)) + text

    def ints(*values):
        return struct.pack("<HI", 6, len(values)) + struct.pack("<%dI" % len(values), *values)

    def floats_list(values, double=False):
        return struct.pack("<HI", 7, len(values)) + struct.pack("<%d%s" % (len(values), "d" if double else "f"), *values)

    def brace(open_):
        return struct.pack("<H", 10 if open_ else 11)

    def binary_mesh(double):
        return (name(b"Mesh") + brace(True) + ints(3) + floats_list([0, 0, 0, 1, 0, 0, 0, 1, 0], double)
                + ints(1, 3, 0, 1, 2) + brace(False))

    write(t, "binary_doubles.x", b"xof 0303bin 0064" + binary_mesh(True))
    write(t, "binary_short_ints.x", b"xof 0303bin 0032" + name(b"Mesh") + brace(True) + struct.pack("<HII", 6, 4, 3))
    write(t, "binary_short_floats.x", b"xof 0303bin 0032" + name(b"Mesh") + brace(True) + ints(3) + struct.pack("<HIf", 7, 9, 1.0))
    write(t, "binary_short_doubles.x", b"xof 0303bin 0064" + name(b"Mesh") + brace(True) + ints(3) + struct.pack("<HIf", 7, 9, 1.0))

    # Compressed: a file in two blocks, the second one using the first one's bytes as its window.
    text = (material + x_mesh("MeshMaterialList { 1; 2; 0,0;; {Gut} }")).encode()
    half = len(text) // 2
    first = zlib.compressobj(9, zlib.DEFLATED, -15)
    block1 = first.compress(text[:half]) + first.flush()
    second = zlib.compressobj(9, zlib.DEFLATED, -15, zdict=text[:half])
    block2 = second.compress(text[half:]) + second.flush(zlib.Z_SYNC_FLUSH)  # not marked final
    blocks = b"".join(struct.pack("<HH", len(plain), len(packed) + 2) + b"CK" + packed
                      for plain, packed in ((text[:half], block1), (text[half:], block2)))
    write(t, "compressed_blocks.x", b"xof 0303tzip0032" + struct.pack("<I", len(text) + 16) + blocks)


def animation_track(kind, keys, mode_before=1, mode_after=2):
    """A stored track: keys of (values, time, tension/continuity/bias mask)."""
    out = struct.pack("<BffIII", kind, 0, 2, mode_before, mode_after, len(keys))
    for values, time, mask in keys:
        out += floats(*values) + floats(time) + struct.pack("<B", mask)
        out += b"".join(floats(0.25 * (bit + 1)) for bit in range(3) if mask & (1 << bit))
    return out


def animation_blob(nodes, sequences, part_map):
    body = b"".join(nodes) + b"".join(sequences) + b"".join(struct.pack("<i", p) for p in part_map)
    return b"TLAN" + struct.pack("<IIIIII", 2, 28 + len(body), len(nodes), len(sequences), len(part_map), 0) + body


def animation_node(flags, parent, tracks):
    identity = floats(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)
    return identity + identity + floats(0.5, 0, 0) + struct.pack("<II", flags, parent) + b"".join(tracks)


def animation_sequence(name, first, count, words):
    return (struct.pack("<IffIIBBIII", len(name), 0, 2, 1, 0, 1, 0, first, count, len(words)) + name
            + b"".join(struct.pack("<I", w) for w in words))


def animation_seeds():
    t = "fuzz_engine_animation"
    position = animation_track(0, [((0, 0, 0), 0, 0), ((1, 2, 3), 1, 7), ((4, 5, 6), 2, 1)])
    scale = animation_track(0, [((1, 1, 1), 0, 2)], 0, 0)
    rotation = animation_track(1, [((0, 0, 0, 1), 0, 4), ((0, 0.7071, 0, 0.7071), 2, 0)], 2, 1)
    nodes = [animation_node(0x7, 0, [position, scale, rotation]), animation_node(0x8 | 0x1, 0, [position]),
             animation_node(0, 0, [])]
    sequences = [animation_sequence(b"Drehen", 0, 3, [1, 2, 3]), animation_sequence(b"", 1, 1, [])]
    write(t, "nodes_tracks_sequences.blob", animation_blob(nodes, sequences, [0, 1, 2, -1]))
    # Each of these is refused for one fault of its own.
    faults = {
        "parent_out_of_range": animation_blob([animation_node(0x8, 5, [])], [], []),
        "parent_loop": animation_blob([animation_node(0x8, 1, []), animation_node(0x8, 0, [])], [], []),
        "track_kind": animation_blob([animation_node(0x1, 0, [animation_track(2, [((0, 0, 0), 0, 0)])])], [], []),
        "track_without_keys": animation_blob([animation_node(0x2, 0, [animation_track(0, [])])], [], []),
        "track_keys_cut": animation_blob([animation_node(0x4, 0, [animation_track(1, [((0, 0, 0, 1), 0, 7)])[:-6]])], [], []),
        "sequence_first_node": animation_blob([animation_node(0, 0, [])], [animation_sequence(b"x", 4, 1, [])], []),
        "sequence_words_cut": animation_blob([], [animation_sequence(b"x", 0, 0, [1, 2])[:-4]], []),
    }
    for name, blob in faults.items():
        write(t, name + ".blob", blob)
    write(t, "version_one_no_nodes.blob", b"TLAN" + struct.pack("<IIIIII", 1, 28, 0, 0, 0, 0))


def do3d(inner, limit=None):
    packed = zlib.compressobj(9, zlib.DEFLATED, -15)
    stream = packed.compress(inner) + packed.flush()
    return b"DO3D" + struct.pack("<I", limit if limit is not None else len(inner)) + b"\0" * 10 + stream


def do3d_inner(names, images, parts, vertices, triangles, skip=b"", counts=None):
    vertex_count, triangle_count = counts or (len(vertices), sum(p[3] for p in parts))
    head = b"DO3D" + struct.pack("<IIIIII", 0, len(skip), len(names), len(parts), vertex_count, triangle_count)
    body = skip + b"".join(n + b"\0" for n in names) + b"".join(struct.pack("<I", len(i)) + i for i in images)
    body += b"".join(struct.pack("<i4fII", texture, *colour, nv, nt) for texture, colour, nv, nt in parts)
    body += b"".join(floats(*v) for v in vertices)
    return head + body + b"".join(struct.pack("<3I", *t) for t in triangles)


def do3d_seeds():
    t = "fuzz_engine_do3d"
    vertices = [(0, 0, 0, 0, 0), (1, 0, 0, 1, 0), (0, 1, 0, 0, 1), (1, 1, 0, 1, 1)]
    red, blue = (1, 0, 0, 1), (0, 0, 1, 1)
    # Parts of the same texture and colour one after another merge; each part's triangles count
    # from its own first vertex.
    parts = [(1, blue, 0, 1), (0, red, 2, 1), (0, red, 2, 1), (-1, blue, 0, 0)]
    write(t, "parts.do3d", do3d(do3d_inner([b"holz.jpg", b"glas.png"], [read("images", "grey.jpg"), b""], parts,
                                           vertices, [(0, 1, 2), (0, 1, 0), (0, 1, 0)], skip=b"\xAA" * 5)))
    faults = {
        "no_parts": do3d_inner([], [], [], vertices, []),
        "skip_past_end": b"DO3D" + struct.pack("<IIIIII", 0, 1000, 0, 1, 0, 0),
        "names_past_end": b"DO3D" + struct.pack("<IIIIII", 0, 0, 1000, 1, 0, 0) + b"a" + bytes(1),
        "image_size_cut": do3d_inner([b"a"], [], [(0, red, 1, 0)], [], [])[:30],
        "name_cut": do3d_inner([b"holz"], [], [(0, red, 1, 0)], [], [])[:32],
        "image_cut": do3d_inner([b"a"], [b"12345678"], [(0, red, 1, 0)], [], [])[:40],
        "part_vertices": do3d_inner([], [], [(0, red, 9, 0)], vertices, []),
        "part_triangles": do3d_inner([], [], [(0, red, 4, 1)], vertices, [(0, 1, 2)], counts=(4, 2)),
        "vertices_cut": do3d_inner([], [], [(0, red, 4, 0)], vertices[:2], [], counts=(4, 0)),
        "triangles_cut": do3d_inner([], [], [(0, red, 4, 2)], vertices, [(0, 1, 2)]),
        "index_out_of_range": do3d_inner([], [], [(0, red, 2, 1), (0, blue, 2, 1)], vertices, [(0, 1, 0), (0, 1, 2)]),
        "not_inner": b"XO3D" + b"\0" * 40,
    }
    for name, inner in faults.items():
        write(t, name + ".do3d", do3d(inner))
    write(t, "inflates_short.do3d", do3d(b"DO3D" + b"\0" * 10))
    write(t, "bad_stream.do3d", b"DO3D" + struct.pack("<I", 100) + b"\0" * 10 + b"\xff\xff\xff")
    write(t, "head_only.do3d", b"DO3D\0\0\0\0")


def bzip2_seeds():
    import bz2
    t = "fuzz_engine_block_decompressor"
    # A stream that expands many times (the output buffer grows), a small one, one cut short and
    # one with a damaged block.
    long_run = bz2.compress(b"Wand " * 20000, 1)
    write(t, "expands.bz2", long_run)
    write(t, "small.bz2", bz2.compress(b"DO3D TLGY TLMA", 9))
    write(t, "cut.bz2", long_run[:len(long_run) // 2])
    damaged = bytearray(bz2.compress(bytes(range(256)) * 8, 9))
    damaged[len(damaged) // 2] ^= 0xFF
    write(t, "damaged.bz2", bytes(damaged))


# ---- bzip2 streams put together block by block ----

BLOCK_MAGIC = 0x314159265359
END_MAGIC = 0x177245385090


def bit_string(content):
    return bin(int.from_bytes(b"\1" + content, "big"))[3:]


def packed(bits):
    bits += "0" * (-len(bits) % 8)
    return int("1" + bits, 2).to_bytes(len(bits) // 8 + 1, "big")[1:]


def stream_blocks(stream):
    """The blocks of a bzip2 stream as bits, and the stream's checksum over theirs."""
    bits = bit_string(stream)
    for pad in range(8):
        end = len(bits) - pad - 80
        if int(bits[end:end + 48], 2) == END_MAGIC:
            return bits[32:end], int(bits[end + 48:end + 80], 2)
    raise ValueError("no end mark")


def block_checksum(data):
    """bzip2's checksum: CRC-32 with the most significant bit first."""
    crc = 0xFFFFFFFF
    for b in data:
        crc ^= b << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1) & 0xFFFFFFFF
    return crc ^ 0xFFFFFFFF


def joined_stream(parts, level):
    """One stream of the blocks of several, each (bits, checksum) of one block, as compressors
    that cut blocks where they like write it: the stream's checksum over every block's."""
    combined = 0
    bits = bit_string(b"BZh" + bytes([0x30 + level]))
    for block, crc in parts:
        combined = ((combined << 1 | combined >> 31) & 0xFFFFFFFF) ^ crc
        bits += block
    return packed(bits + format(END_MAGIC, "048b") + format(combined, "032b"))


def joined_blocks(pieces, level):
    """The pieces compressed one block each and joined into one stream."""
    import bz2
    return joined_stream([stream_blocks(bz2.compress(p, level)) for p in pieces], level)


def library_output(stream):
    """What libbz2's streaming decoder writes before it stops, checksums aside."""
    import ctypes
    lib = ctypes.CDLL("libbz2.so.1.0")

    class BzStream(ctypes.Structure):
        _fields_ = [("next_in", ctypes.c_void_p), ("avail_in", ctypes.c_uint), ("total_in_lo32", ctypes.c_uint),
                    ("total_in_hi32", ctypes.c_uint), ("next_out", ctypes.c_void_p), ("avail_out", ctypes.c_uint),
                    ("total_out_lo32", ctypes.c_uint), ("total_out_hi32", ctypes.c_uint), ("state", ctypes.c_void_p),
                    ("bzalloc", ctypes.c_void_p), ("bzfree", ctypes.c_void_p), ("opaque", ctypes.c_void_p)]

    bz = BzStream()
    source = ctypes.create_string_buffer(stream, len(stream))
    out = ctypes.create_string_buffer(1 << 22)
    if lib.BZ2_bzDecompressInit(ctypes.byref(bz), 0, 0) != 0:
        raise RuntimeError("BZ2_bzDecompressInit")
    bz.next_in, bz.avail_in = ctypes.addressof(source), len(stream)
    bz.next_out, bz.avail_out = ctypes.addressof(out), len(out)
    result = lib.BZ2_bzDecompress(ctypes.byref(bz))
    lib.BZ2_bzDecompressEnd(ctypes.byref(bz))
    return out.raw[:len(out) - bz.avail_out], result


def randomised_block(data, level):
    """A block of the data with the randomised bit set, as very old compressors wrote them, and
    the checksum of what the library makes of it (the bytes the randomising changes): a block
    that decodes sound, through the library alone."""
    import bz2
    bits, _ = stream_blocks(bz2.compress(data, level))
    bits = bits[:80] + "1" + bits[81:]
    probe = packed(bit_string(b"BZh" + bytes([0x30 + level])) + bits + format(END_MAGIC, "048b") + "0" * 32)
    output, _ = library_output(probe)
    crc = block_checksum(output)
    bits = bits[:48] + format(crc, "032b") + bits[80:]
    stream = joined_stream([(bits, crc)], level)
    output, result = library_output(stream)
    if result != 4 or block_checksum(output) != crc:  # BZ_STREAM_END
        raise RuntimeError("the randomised block does not decode")
    return bits, crc


def plan_text(count, seed):
    """Text like a building's description: compresses some ten times."""
    import random
    rng = random.Random(seed)
    words = [b"Wand", b"Decke", b"Fenster", b"Tuer", b"Treppe", b"Dach", b"Boden", b"Balken"]
    out = bytearray()
    while len(out) < count:
        out += b"%s %d: %d x %d cm, Material %d\n" % (rng.choice(words), rng.randrange(400), rng.randrange(10, 900),
                                                      rng.randrange(10, 300), rng.randrange(12))
    return bytes(out[:count])


def distinct_bytes(count, seed):
    """Random bytes from 1 to 255, none equal to the one before."""
    import random
    rng = random.Random(seed)
    out, last = bytearray(), 0
    while len(out) < count:
        b = rng.randrange(1, 256)
        if b != last:
            out.append(b)
            last = b
    return bytes(out)


def project_bzip2_seeds():
    """The project's bzip2 decoder against libbz2 (the first byte: the raw size in 4099 bytes, 0
    for all the library gives): streams of many blocks that a small input expands into, so that
    blocks are searched for and decoded on several threads; blocks cut where other compressors
    cut them; randomised blocks, which go to libbz2; and data that ends in a run of four where
    the raw size ends, with what follows damaged."""
    import bz2
    t = "fuzz_projectfile_bzip2"
    text = [plan_text(60000, seed) for seed in range(6)]
    many = joined_blocks(text, 1)
    write(t, "many_blocks.bz2", b"\0" + many)
    write(t, "many_blocks_cut.bz2", b"\x30" + many)  # 196,752 bytes: inside the fourth block
    write(t, "full_blocks.bz2", b"\0" + bz2.compress(plan_text(230000, 7), 1))
    # A block that expands some fifty times behind two small ones.
    runs = b"".join(bytes([b]) * 1000 for b in distinct_bytes(2000, 8))
    write(t, "far_expanding_block.bz2", b"\0" + joined_blocks([plan_text(30000, 9), plan_text(30000, 10), runs], 1))
    rand = randomised_block(plan_text(5000, 11), 1)
    first, second = stream_blocks(bz2.compress(text[0], 1)), stream_blocks(bz2.compress(text[1], 1))
    write(t, "randomised_block_between.bz2", b"\0" + joined_stream([first, rand, second], 1))
    write(t, "randomised_block_first.bz2", b"\0" + joined_stream([rand, first, second], 1))
    # The raw size (4,099 bytes, or 20,495) inside the randomised block of 5,000 bytes or the
    # ordinary one after it, sound or damaged where only the end of the block the raw size cuts
    # shows it: the block's checksum, the row its bytes start from.
    def changed(block, at, width):
        bits, crc = block
        value = int(bits[at:at + width], 2)
        return bits[:at] + format(value - 1 if value else 1, "0%db" % width) + bits[at + width:], crc

    write(t, "randomised_block_first_cut.bz2", b"\x01" + joined_stream([rand, first, second], 1))
    write(t, "randomised_block_first_cut_checksum.bz2", b"\x01" + joined_stream([changed(rand, 48, 32), first, second], 1))
    write(t, "randomised_block_first_cut_origin.bz2", b"\x01" + joined_stream([changed(rand, 81, 24), first, second], 1))
    write(t, "randomised_block_first_cut_after_origin.bz2", b"\x05" + joined_stream([rand, changed(first, 81, 24), second], 1))
    # The raw size past the stream's end; and the randomised block alone without the end mark
    # after it, cut inside the block and past it.
    write(t, "randomised_block_first_past_the_end.bz2", b"\x40" + joined_stream([rand, first, second], 1))
    alone = packed(bit_string(b"BZh1") + rand[0])
    write(t, "randomised_block_without_end_mark_cut.bz2", b"\x01" + alone)
    write(t, "randomised_block_without_end_mark.bz2", b"\x02" + alone)
    # Data ending in a run of four at the end of a block, the raw size what the library gives
    # before the damage after it.
    hello = bz2.compress(b"hello world, four equal bytes at the end: \0\0\0\0", 9)
    damaged = bytearray(hello)
    damaged[-2] ^= 0x10  # the stream's checksum
    write(t, "run_of_four_checksum.bz2", b"\0" + bytes(damaged))
    two = bz2.compress(distinct_bytes(99976, 12) + bytes(4) + distinct_bytes(20000, 13), 1)
    second_block = bit_string(two).find(format(BLOCK_MAGIC, "048b"), 33)
    damaged = bytearray(two)
    damaged[(second_block + 20) // 8] ^= 0x80 >> ((second_block + 20) % 8)
    write(t, "run_of_four_next_block.bz2", b"\0" + bytes(damaged))
    # Damage the library finds only while it writes the next block's bytes: that block starts
    # from another row, so that its bytes end in a run of four whose count lies past its end. In
    # one large call the library then reports the bytes of the blocks before alone, with an error
    # of the block after them: the raw size is those bytes, which are whole.
    sound = stream_blocks(bz2.compress(plan_text(12000, 14), 1))
    bits, crc = stream_blocks(bz2.compress(b"".join(bytes([c]) * 4 for c in distinct_bytes(400, 15)), 1))
    stream = joined_stream([sound, (bits[:81] + format(0, "024b") + bits[105:], crc)], 1)
    output, result = library_output(stream)
    if len(output) != 12000 or result != -4:  # BZ_DATA_ERROR
        raise RuntimeError("the library reports the damage another way")
    write(t, "damage_found_while_the_next_block_is_written.bz2", b"\0" + stream)
    # More blocks than the three threads' window of six, so that the blocks taken hand their
    # memory on to the later ones: decoded to the end, and cut where the third block ends (each
    # block holds three times the raw size's step), where the next block is read before the
    # bytes count as whole.
    small = joined_blocks([plan_text(3 * 4099, 40 + k) for k in range(8)], 1)
    assert len(small) >= 8192, "too small for the fuzz build's threads"
    write(t, "more_blocks_than_the_window.bz2", b"\0" + small)
    write(t, "more_blocks_than_the_window_cut_at_a_block_end.bz2", b"\x09" + small)


def project_reader_threads_seeds():
    """Project files whose chunks hold several bzip2 blocks, for the reader on several threads:
    the records of a written project behind a record no reader knows (skipped by its size) that
    makes the chunk large, joined from blocks of a few kilobytes or of tens, one of them
    randomised, one of them damaged."""
    import bz2
    t = "fuzz_project_reader_threads"
    with open(os.path.join(here, "fuzz_project_reader", "objects_lights_overrides.qrb"), "rb") as f:
        base = f.read()
    one, kind, raw, stored, crc = struct.unpack_from("<5I", base, 76)
    records = bz2.decompress(base[96:96 + stored])
    rest = base[96 + stored:]

    def with_chunk(blocks, size=None):
        stream = joined_stream(blocks, 9)
        size = size or len(library_output(stream)[0])
        header = struct.pack("<5I", 1, 0x10000000, size, len(stream), zlib.crc32(stream) & 0xFFFFFFFF)
        return base[:76] + header + stream + rest

    def filler(size, seed):
        return struct.pack("<II", 99, size) + plan_text(size, seed)

    pieces = [filler(40000, 20), filler(40000, 21), filler(40000, 22), records]
    blocks = [stream_blocks(bz2.compress(p, 9)) for p in pieces]
    sound = with_chunk(blocks)
    write(t, "chunk_of_blocks.qrb", sound)
    write(t, "chunk_with_randomised_block.qrb", with_chunk(blocks[:1] + [randomised_block(pieces[1], 9)] + blocks[2:]))
    bits, crc = blocks[1]
    damaged = bits[:2000] + ("1" if bits[2000] == "0" else "0") + bits[2001:]
    write(t, "chunk_with_damaged_block.qrb", with_chunk(blocks[:1] + [(damaged, crc)] + blocks[2:],
                                                         struct.unpack_from("<I", sound, 84)[0]))
    # Blocks large enough that the chunk is decoded on several threads whatever the build.
    pieces = [struct.pack("<II", 99, 30000) + distinct_bytes(30000, 23 + k) for k in range(3)] + [records]
    write(t, "chunk_of_large_blocks.qrb", with_chunk([stream_blocks(bz2.compress(p, 9)) for p in pieces]))
    # More blocks than the three threads' window of six, decoded on them to the end; and cut where
    # a block ends, with a block after the raw size that is read before the bytes count as whole:
    # a chunk large enough for the threads, and one the calling thread decodes alone.
    pieces = [struct.pack("<II", 99, 1500) + distinct_bytes(1500, 30 + k) for k in range(7)] + [records]
    blocks = [stream_blocks(bz2.compress(p, 9)) for p in pieces]
    assert len(joined_stream(blocks, 9)) >= 8192, "too small for the fuzz build's threads"
    write(t, "chunk_of_more_blocks_than_the_window.qrb", with_chunk(blocks))
    after = [stream_blocks(bz2.compress(filler(3000, 40), 9))]
    write(t, "chunk_cut_at_a_block_end.qrb", with_chunk(blocks + after, sum(len(p) for p in pieces)))
    small = [stream_blocks(bz2.compress(records, 9))] + after
    assert len(joined_stream(small, 9)) < 8192, "too large for the calling thread alone"
    write(t, "small_chunk_cut_at_a_block_end.qrb", with_chunk(small, len(records)))
    # The raw size inside a randomised block after the records, which the library decodes: the end
    # of a record that no reader knows, whose bytes the randomising leaves as they are.
    rand = randomised_block(struct.pack("<II", 99, 1000) + distinct_bytes(3000, 41), 9)
    write(t, "chunk_cut_inside_a_randomised_block.qrb",
          with_chunk([stream_blocks(bz2.compress(records, 9)), rand], len(records) + 8 + 1000))
    # A picture of a megapixel in a chunk of its own before the material archive's: still being
    # decoded on a thread when an (empty) animation record and the archive's records, which need
    # no texture, come.
    row = bytes(k % 251 for k in range(4000))
    name = b"gross.png"
    body = struct.pack("<I", len(name) + 1) + name + b"\0" + png(1000, 1000, [row] * 1000)
    picture = struct.pack("<II", 4, len(body)) + body + struct.pack("<II", 3, 0)
    stream = bz2.compress(picture, 9)
    first_end = 96 + stored
    write(t, "picture_decoding_before_the_material_archive.qrb", base[:first_end] + struct.pack(
        "<5I", 1, 0x10000000, len(picture), len(stream), zlib.crc32(stream) & 0xFFFFFFFF) + stream + base[first_end:])


def formula_seeds():
    """Formulas after their control byte (bit 0: the German separators, bits 1-3: the decimals a
    field shows, the rest: caret and step): the application's functions, and numbers with
    thousands separators, exponents, feet and fractions of inches to show."""
    t = "fuzz_framework_formula"
    write(t, "functions.txt", b"\x0e" + b"SQRT(16)+SIN(30)*COS(60)-TAN(45)+ATAN(1)+ACOS(0.5)+ASIN(1)+RAD(1)+DEG(180)")
    write(t, "german.txt", b"\x0b" + b"1.234,5 + 2,25 * NICHT(0) - 0,3048")
    write(t, "feet.txt", b"\x0c" + b"12*0.0254+3.25*0.3048+0.0008")
    write(t, "exponent.txt", b"\x04" + b"-1.5e3/7 + .5E-2")


def feature_overlay_seeds():
    """Feature overlays over the program's table (values 0..7): runs and single values, embedded
    menu and toolbar files, and each way a record or the stream can be wrong."""
    t = "fuzz_framework_feature_table"
    run = 0x80000000

    def overlay(records, version=1, checksum=None, buffer_size=None, cut=0):
        head = struct.pack("<II", version, len(records) + 4 if buffer_size is None else buffer_size)
        crc = zlib.crc32(head + records) & 0xFFFFFFFF if checksum is None else checksum
        packed = zlib.compress(head + records + struct.pack("<I", crc))
        return b"\xff\xd8" + packed[:len(packed) - cut]

    def record(tag, body):
        return struct.pack("<II", tag, len(body)) + body

    def values(highest, *items):
        return record(0x5A, struct.pack("<I", highest) + b"".join(struct.pack("<I", i) for i in items))

    good = values(7, run | 3, 2, 0xFFFFFFFE, 0, 1, 5, 0) + record(0x5B, b"menu") + record(0x5C, b"toolbar")
    write(t, "runs_and_files.ovl", overlay(good))
    write(t, "wrong_checksum.ovl", overlay(good, checksum=1))
    write(t, "other_version.ovl", overlay(good, version=2))
    write(t, "short_buffer.ovl", overlay(good, buffer_size=2))
    write(t, "stream_cut.ovl", overlay(good, cut=6))
    faults = {
        "run_past_highest": values(7, run | 4, 6, 1, 1, 1, 1),
        "run_count_beyond": values(7, run | 40, 0, 1),
        "run_index_wraps": values(7, run | 2, 0xFFFFFFFF, 1, 1),
        "index_above_highest": values(7, 9, 0),
        "highest_beyond_table": values(100, 1, 0),
        "values_too_short": record(0x5A, b"\1"),
        "record_past_end": struct.pack("<II", 0x5B, 1000) + b"menu",
    }
    for name, records in faults.items():
        write(t, name + ".ovl", overlay(records))
    # More than a table can be: the inflating stops at its limit.
    write(t, "too_large.ovl", b"\xff\xd8" + zlib.compress(struct.pack("<II", 1, 17 << 20) + bytes(17 << 20), 9))


def project_container_seeds():
    """A project file of bzip2 chunks at every block size one after another, so that the
    decompressor's work arrays of earlier sizes are kept and given back; built like the project
    fixtures, from the file layout."""
    import bz2
    import hashlib
    producer = struct.pack("<IHH8B", 0x12345678, 0x9ABC, 0xDEF0, 1, 2, 3, 4, 5, 6, 7, 8)
    head = hashlib.md5(b"\0\0\0\0").digest() + struct.pack("<4I", 3, 1, 0, 0) + bytes(8) + producer + bytes(20)
    body = head
    for level in range(1, 10):
        records = struct.pack("<II", 16, 4) + struct.pack("<I", level)
        stored = bz2.compress(records, level)
        body += struct.pack("<5I", 1, 0x10000000, len(records), len(stored), zlib.crc32(stored) & 0xFFFFFFFF) + stored
    body += struct.pack("<5I", 1, 0x80008000, 64, 0, 0)
    content = body + hashlib.sha512(body).digest()
    for t in ("fuzz_projectfile_container", "fuzz_project_reader"):
        write(t, "every_block_size.qrb", content)


def project_record_seeds():
    """The records target reads the records of one chunk: the chunks of the project fixtures and
    of the sample projects (build-test's, when built), unpacked, each a seed."""
    import bz2
    import glob
    t = "fuzz_projectfile_records"
    root = os.path.join(here, "..", "..", "..")
    files = sorted(glob.glob(os.path.join(data, "projectfile", "*.qrb")) +
                   glob.glob(os.path.join(root, "build-test", "samples", "*.qrb")) +
                   glob.glob(os.path.join(here, "fuzz_project_reader", "objects_*.qrb")))
    for path in files:
        with open(path, "rb") as f:
            content = f.read()
        at, number, whole = 76, 0, b""
        while at + 20 <= len(content):
            kind, raw, stored = struct.unpack_from("<III", content, at + 4)
            body = content[at + 20:at + 20 + stored]
            at += 20 + stored
            if kind == 0x10000000:
                if raw > 1 << 20:
                    continue
                records = bz2.decompress(body)
            elif kind == 0x20000000:
                records = body
            else:
                break
            name = os.path.splitext(os.path.basename(path))[0]
            if 0 < len(records) <= 1 << 20:
                write(t, "%s_chunk%d.records" % (name, number), records)
            whole += records
            number += 1
        # Every chunk's records together: later records name objects of earlier chunks.
        if number > 1 and len(whole) <= 1 << 20:
            write(t, "%s_all.records" % name, whole)


def written_seeds(program, target):
    """Seeds that a program of the test build writes with the engine's own writers: the geometry
    container's records from the mesh encoder, project files from the project writer. The
    program's folder is KORVELIN_SEED_WRITERS, else build-test's tests/fuzz."""
    folder = os.environ.get("KORVELIN_SEED_WRITERS", os.path.join(here, "..", "..", "..", "build-test", "tests", "fuzz"))
    writer = os.path.join(folder, program)
    if not os.access(writer, os.X_OK):
        print("%s seeds left as they are: build %s first" % (target, program))
        return
    out = os.path.join(here, target)
    os.makedirs(out, exist_ok=True)
    subprocess.run([writer, out], check=True)


if __name__ == "__main__":
    rtf_seeds()
    three_ds_seeds()
    xfile_seeds()
    animation_seeds()
    do3d_seeds()
    bzip2_seeds()
    project_bzip2_seeds()
    project_reader_threads_seeds()
    written_seeds("write_geometry_seeds", "fuzz_engine_geometry_container")
    written_seeds("write_project_seeds", "fuzz_project_reader")
    project_record_seeds()
    formula_seeds()
    feature_overlay_seeds()
    project_container_seeds()
