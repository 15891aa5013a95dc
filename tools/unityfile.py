"""Unity serialized files, the format of a game's Data/sharedassets0.assets.

A writer for file formats 9 (Unity 4) to 22 (Unity 2020 and later), either
byte order, with or without type trees, and a reader just large enough to
check what the writer made: it walks the object table, never the bytes.

    data, placed = build([game_object("Localization"), text_asset("English", table)], 22)
    offset, length = find_text_asset(data, "English")

Layout of a file: a header that is always big-endian, the metadata (Unity
version, platform, types, the object table, externals) in the file's byte
order, then from the data offset each object's fields, one object after the
other on 8-byte boundaries, padded with zeros.
"""
import hashlib
import itertools
import struct
from typing import Callable, NamedTuple, Optional

FORMATS = range(9, 23)

# A release of the years each format was current, for the metadata's first field.
UNITY_VERSIONS = {
    9: "4.7.2f1", 10: "5.0.0a1", 11: "5.0.0a1", 12: "5.0.0a1", 13: "5.0.0a1", 14: "5.0.0f4",
    15: "5.4.6f3", 16: "5.5.0b1", 17: "5.6.7f1", 18: "2019.1.0a9", 19: "2019.1.14f1", 20: "2019.2.21f1",
    21: "2019.4.40f1", 22: "2020.3.48f1",
}
STANDALONE_WINDOWS = 5

GAME_OBJECT, TEXT_ASSET, MONO_BEHAVIOUR = 1, 49, 114

ALIGNED = 0x4000  # the metaFlag bit that pads the stream to 4 bytes after the field
PRIMITIVES = {"int": "i", "unsigned int": "I", "SInt64": "q", "UInt16": "H", "UInt8": "B", "bool": "B", "char": "c"}


def align(n, boundary):
    return -(-n // boundary) * boundary


class Node(NamedTuple):
    """One field of a type tree: its type, its name and the fields inside it."""
    type: str
    name: str
    children: tuple = ()
    array: bool = False
    aligned: bool = False

    @property
    def byte_size(self):
        """Bytes of the value, or -1 where an array makes it vary (padding is never counted)."""
        if self.type in PRIMITIVES:
            return struct.calcsize(PRIMITIVES[self.type])
        if self.array or any(child.byte_size < 0 for child in self.children):
            return -1
        return sum(child.byte_size for child in self.children)

    def flatten(self, level=0):
        """(node, level) in the order Unity stores them: each node before its children."""
        yield self, level
        for child in self.children:
            yield from child.flatten(level + 1)


def primitive(type_name, name, aligned=False):
    return Node(type_name, name, aligned=aligned)


def sequence(type_name, name, element):
    """A string or vector: an Array of size and data, padded to 4 after the elements."""
    array = Node("Array", "Array", (primitive("int", "size"), element._replace(name="data")), array=True, aligned=True)
    return Node(type_name, name, (array,))


def string(name):
    return sequence("string", name, primitive("char", "data"))


def pptr(target, name, file_format):
    # Path IDs grew to 64 bits with Unity 5.0 (format 14).
    path_id = "SInt64" if file_format >= 14 else "int"
    return Node("PPtr<%s>" % target, name, (primitive("int", "m_FileID"), primitive(path_id, "m_PathID")))


def encode(node, value, out, order, start, fields=None):
    """Appends value as node describes it; start is where the object began, for
    the padding. fields, when given, gets the offset in out of each child of node."""
    if node.type in PRIMITIVES:
        out += struct.pack(order + PRIMITIVES[node.type], value)
    elif node.children and node.children[0].array:
        array = node.children[0]
        element = array.children[1]
        out += struct.pack(order + "i", len(value))
        if element.type == "char":
            out += value
        else:
            for item in value:
                encode(element, item, out, order, start)
        if array.aligned:
            out += bytes(align(len(out) - start, 4) - (len(out) - start))
    else:
        for child in node.children:
            if fields is not None:
                fields[child.name] = len(out)
            encode(child, value[child.name], out, order, start)
    if node.aligned:
        out += bytes(align(len(out) - start, 4) - (len(out) - start))


class UnityObject(NamedTuple):
    """An object to write: its class, its type tree in a given format, and the
    values of its fields by name (a field the format lacks is not written)."""
    class_id: int
    tree: Callable[[int], Node]
    values: dict

    @property
    def name(self):
        return self.values["m_Name"]


def text_asset(name, text):
    def tree(file_format):
        fields = [string("m_Name"), string("m_Script")]
        if file_format <= 13:  # Unity 4 kept the path of the imported file
            fields.append(string("m_PathName"))
        return Node("TextAsset", "Base", tuple(fields))
    return UnityObject(TEXT_ASSET, tree, {"m_Name": name.encode("utf-8"), "m_Script": bytes(text), "m_PathName": b""})


def game_object(name):
    def tree(file_format):
        if file_format >= 16:
            component = Node("ComponentPair", "data", (pptr("Component", "component", file_format),))
        else:  # before Unity 5.5 each component came with its class ID
            component = Node("pair", "data", (primitive("int", "first"), pptr("Component", "second", file_format)))
        return Node("GameObject", "Base", (
            sequence("vector", "m_Component", component), primitive("unsigned int", "m_Layer"), string("m_Name"),
            primitive("UInt16", "m_Tag"), primitive("bool", "m_IsActive", aligned=True)))
    return UnityObject(GAME_OBJECT, tree, {"m_Component": [], "m_Layer": 0, "m_Name": name.encode("utf-8"),
                                           "m_Tag": 0, "m_IsActive": 1})


def menu_behaviour(name, languages, game_object_path_id=1):
    """The language menu's script: the usual MonoBehaviour fields, then the list
    of languages it offers, one string field of its own."""
    def tree(file_format):
        return Node("MonoBehaviour", "Base", (
            pptr("GameObject", "m_GameObject", file_format), primitive("UInt8", "m_Enabled", aligned=True),
            pptr("MonoScript", "m_Script", file_format), string("m_Name"), string("m_Languages")))
    return UnityObject(MONO_BEHAVIOUR, tree, {
        "m_GameObject": {"m_FileID": 0, "m_PathID": game_object_path_id}, "m_Enabled": 1,
        "m_Script": {"m_FileID": 0, "m_PathID": 0}, "m_Name": name.encode("utf-8"),
        "m_Languages": languages.encode("utf-8")})


def string_behaviour(name, strings, game_object_path_id=1):
    """A script's data of string fields only (a ScriptableObject's cache, say),
    in the order given: {field name: bytes}."""
    def tree(file_format):
        return Node("MonoBehaviour", "Base", (
            pptr("GameObject", "m_GameObject", file_format), primitive("UInt8", "m_Enabled", aligned=True),
            pptr("MonoScript", "m_Script", file_format), string("m_Name")) + tuple(string(f) for f in strings))
    values = {"m_GameObject": {"m_FileID": 0, "m_PathID": game_object_path_id}, "m_Enabled": 1,
              "m_Script": {"m_FileID": 0, "m_PathID": 0}, "m_Name": name.encode("utf-8")}
    values.update(strings)
    return UnityObject(MONO_BEHAVIOUR, tree, values)


class Writer:
    def __init__(self, order):
        self.order = order
        self.out = bytearray()

    def put(self, code, *values):
        self.out += struct.pack(self.order + code, *values)

    def cstring(self, text):
        self.out += text.encode("utf-8") + b"\0"

    def align(self):
        self.out += bytes(align(len(self.out), 4) - len(self.out))


def write_blob_tree(meta, tree, file_format):
    names, buffer = {}, bytearray()
    for node, _ in tree.flatten():
        for text in (node.type, node.name):
            if text not in names:
                names[text] = len(buffer)
                buffer += text.encode("ascii") + b"\0"
    nodes = list(tree.flatten())
    meta.put("ii", len(nodes), len(buffer))
    for index, (node, level) in enumerate(nodes):
        meta.put("HBBIIiiI", 1, level, node.array, names[node.type], names[node.name], node.byte_size, index,
                 ALIGNED if node.aligned else 0)
        if file_format >= 19:
            meta.put("Q", 0)  # refTypeHash: only managed references have one
    meta.out += buffer


def write_legacy_tree(meta, node, counter):
    meta.cstring(node.type)
    meta.cstring(node.name)
    meta.put("iiiiii", node.byte_size, next(counter), node.array, 1, ALIGNED if node.aligned else 0, len(node.children))
    for child in node.children:
        write_legacy_tree(meta, child, counter)


def type_hash(*parts):
    # Unity stores an MD4 of the type here; no reader checks it, so a stable
    # digest of the same tree is as good.
    return hashlib.md5(repr(parts).encode("utf-8")).digest()


class Placement(NamedTuple):
    """Where build() put an object: its data at [start, start + size), and for a
    TextAsset the text at [text_offset, text_offset + text_length)."""
    path_id: int
    class_id: int
    name: bytes
    start: int
    size: int
    text_offset: Optional[int]
    text_length: Optional[int]


def build(objects, file_format, big_endian=False, type_trees=True, unity_version=None, stretch=None):
    """The bytes of a serialized file holding objects (path IDs 1, 2, ... in
    order), and a Placement for each. Before format 13 a file has no switch for
    type trees: without them it lists no types at all, as Unity 4's players did.

    stretch, for damaged files: {index of a TextAsset: n}, whose text length
    field and object size both claim n bytes more than the object holds, so
    that both run into the object after it."""
    stretch = stretch or {}
    if file_format not in FORMATS:
        raise ValueError("format %d is not one of 9 to 22" % file_format)
    order = ">" if big_endian else "<"

    listing_types = type_trees or file_format >= 13

    # The distinct types, in the order their objects come; each object's type ID.
    types, type_ids = [], []
    for obj in objects:
        tree = obj.tree(file_format)
        index = next((i for i, t in enumerate(types) if t[:2] == (obj.class_id, tree)), None)
        if index is None:
            if file_format < 16 and obj.class_id == MONO_BEHAVIOUR and listing_types:
                # Before 5.5 each script's type had its own negative ID.
                type_id = -1 - sum(1 for t in types if t[2] < 0)
            else:
                type_id = obj.class_id
            types.append((obj.class_id, tree, type_id))
            index = len(types) - 1
        # From format 16 on an object names its type by its place in the list.
        type_ids.append(index if file_format >= 16 else types[index][2])

    # The data section: each object's fields, 8-aligned from the data offset.
    data, spans, fields = bytearray(), [], []
    for obj in objects:
        data += bytes(align(len(data), 8) - len(data))
        start = len(data)
        fields.append({})
        encode(obj.tree(file_format), obj.values, data, order, start, fields[-1])
        extra = stretch.get(len(spans), 0)
        if extra:
            at = start + fields[-1]["m_Script"]
            (length,) = struct.unpack_from(order + "i", data, at)
            struct.pack_into(order + "i", data, at, length + extra)
        spans.append((start, len(data) - start + extra))

    meta = Writer(order)
    meta.cstring(unity_version or UNITY_VERSIONS[file_format])
    meta.put("i", STANDALONE_WINDOWS)
    if file_format >= 13:
        meta.put("B", type_trees)
    listed = types if listing_types else []
    meta.put("i", len(listed))
    for class_id, tree, type_id in listed:
        meta.put("i", type_id)
        if file_format >= 16:
            meta.put("B", 0)  # not stripped
        if file_format >= 17:
            meta.put("h", -1)  # no entry in the script types
        if file_format >= 13:
            if (file_format < 16 and type_id < 0) or (file_format >= 16 and class_id == MONO_BEHAVIOUR):
                meta.out += type_hash("script", tree)
            meta.out += type_hash(tree)
        if type_trees:
            if file_format in (9, 11):
                write_legacy_tree(meta, tree, itertools.count())
            else:
                write_blob_tree(meta, tree, file_format)
            if file_format >= 21:
                meta.put("i", 0)  # type dependencies
    if 7 <= file_format < 14:
        meta.put("i", 0)  # path IDs stay 32-bit
    meta.put("i", len(objects))
    for path_id, (obj, type_id, (start, size)) in enumerate(zip(objects, type_ids, spans), start=1):
        if file_format >= 14:
            meta.align()  # the header is 20 or 48 bytes, so this aligns the file offset too
            meta.put("q", path_id)
        else:
            meta.put("i", path_id)
        meta.put("q" if file_format >= 22 else "I", start)
        meta.put("Ii", size, type_id)
        if file_format < 16:
            meta.put("H", obj.class_id)
        if 11 <= file_format <= 16:
            meta.put("h", -1)  # script type index
        elif file_format < 11:
            meta.put("H", 0)  # not destroyed
        if file_format in (15, 16):
            meta.put("B", 0)  # not stripped
    if file_format >= 11:
        meta.put("i", 0)  # script types
    meta.put("i", 0)  # externals
    if file_format >= 20:
        meta.put("i", 0)  # reference types
    meta.cstring("")  # user information

    header_size = 48 if file_format >= 22 else 20
    data_offset = align(header_size + len(meta.out), 4096 if file_format >= 22 else 16)
    file_size = data_offset + len(data)
    endianness = bytes([big_endian, 0, 0, 0])
    if file_format >= 22:
        # Unity leaves the old 32-bit fields zero and puts the sizes after them.
        header = struct.pack(">IIII", 0, 0, file_format, 0) + endianness + struct.pack(
            ">Iqqq", len(meta.out), file_size, data_offset, 0)
    else:
        header = struct.pack(">IIII", len(meta.out), file_size, file_format, data_offset) + endianness
    out = header + meta.out + bytes(data_offset - header_size - len(meta.out)) + data

    placed = []
    for path_id, (obj, (start, size), at) in enumerate(zip(objects, spans, fields), start=1):
        text_offset = text_length = None
        if obj.class_id == TEXT_ASSET:
            text_offset = data_offset + at["m_Script"] + 4  # after the string's length
            text_length = len(obj.values["m_Script"])
        placed.append(Placement(path_id, obj.class_id, obj.values["m_Name"], data_offset + start, size,
                                text_offset, text_length))
    return out, placed


# The reader: just enough of the format to reach objects through the object
# table, for the tests and the tools' own checks.

class Header(NamedTuple):
    metadata_size: int
    file_size: int
    file_format: int
    data_offset: int
    big_endian: bool
    size: int  # of the header itself


class TreeNode(NamedTuple):
    type: str
    name: str
    level: int
    byte_size: int
    array: bool
    meta_flag: int


class ObjectEntry(NamedTuple):
    path_id: int
    class_id: int
    start: int  # absolute offset of the object's data
    size: int
    tree: Optional[list]  # the TreeNodes of its type, None when the file has none


class Reader:
    def __init__(self, data, position, order):
        self.data, self.position, self.order = data, position, order

    def get(self, code):
        values = struct.unpack_from(self.order + code, self.data, self.position)
        self.position += struct.calcsize(self.order + code)
        return values if len(values) > 1 else values[0]

    def cstring(self):
        end = self.data.index(b"\0", self.position)
        text, self.position = self.data[self.position:end].decode("utf-8"), end + 1
        return text

    def align(self):
        self.position = align(self.position, 4)


def read_header(data):
    metadata_size, file_size, file_format, data_offset = struct.unpack_from(">IIII", data)
    big_endian = data[16] != 0
    if file_format >= 22:
        metadata_size, file_size, data_offset = struct.unpack_from(">Iqq", data, 20)
        return Header(metadata_size, file_size, file_format, data_offset, big_endian, 48)
    return Header(metadata_size, file_size, file_format, data_offset, big_endian, 20)


def read_legacy_tree(r, nodes, level=0):
    node_type, name = r.cstring(), r.cstring()
    byte_size, _, array, _, meta_flag, children = r.get("iiiiIi")
    nodes.append(TreeNode(node_type, name, level, byte_size, bool(array), meta_flag))
    for _ in range(children):
        read_legacy_tree(r, nodes, level + 1)
    return nodes


def read_blob_tree(r, file_format):
    count, buffer_size = r.get("ii")
    fields = []
    for _ in range(count):
        fields.append(r.get("HBBIIiiI"))
        if file_format >= 19:
            r.get("Q")
    buffer = r.data[r.position:r.position + buffer_size]
    r.position += buffer_size

    def text(offset):
        if offset & 0x80000000:
            raise ValueError("type tree uses Unity's common strings, which this reader does not know")
        return buffer[offset:buffer.index(b"\0", offset)].decode("ascii")
    return [TreeNode(text(type_at), text(name_at), level, byte_size, bool(array), meta_flag)
            for _, level, array, type_at, name_at, byte_size, _, meta_flag in fields]


def read_objects(data):
    """The object table of a serialized file of format 9 to 22, in file order."""
    header = read_header(data)
    f = header.file_format
    if f not in FORMATS:
        raise ValueError("not a serialized file of format 9 to 22 (format %d)" % f)
    r = Reader(data, header.size, ">" if header.big_endian else "<")
    r.cstring()  # Unity version
    r.get("i")  # platform
    type_trees = r.get("B") if f >= 13 else True
    types = []  # (type ID as objects name it before format 17, class ID, tree)
    for _ in range(r.get("i")):
        type_id = r.get("i")
        class_id = MONO_BEHAVIOUR if type_id < 0 else type_id
        if f >= 16:
            r.get("B")
        if f >= 17:
            r.get("h")
        if f >= 13:
            if (f < 16 and type_id < 0) or (f >= 16 and type_id == MONO_BEHAVIOUR):
                r.position += 16
            r.position += 16
        tree = None
        if type_trees:
            tree = read_legacy_tree(r, []) if f in (9, 11) else read_blob_tree(r, f)
            if f >= 21:
                dependencies = r.get("i")
                r.position += 4 * dependencies
        types.append((type_id, class_id, tree))
    long_ids = r.get("i") if 7 <= f < 14 else 0
    entries = []
    for _ in range(r.get("i")):
        if f >= 14:
            r.align()
        path_id = r.get("q" if f >= 14 or long_ids else "i")
        start = r.get("q" if f >= 22 else "I")
        size, type_id = r.get("Ii")
        if f >= 16:
            _, class_id, tree = types[type_id]
        else:
            tree = next((t[2] for t in types if t[0] == type_id), None)
            class_id = r.get("H")
        if f <= 16:
            r.get("H")  # the script type index, before format 11 the destroyed flag
        if f in (15, 16):
            r.get("B")
        entries.append(ObjectEntry(path_id, class_id, header.data_offset + start, size, tree))
    return entries


def read_string(data, position, order):
    """(offset of the bytes, their length) of the aligned string at position."""
    (length,) = struct.unpack_from(order + "i", data, position)
    return position + 4, length


def find_text_asset(data, name):
    """(absolute offset of the text's first byte, text length) of the first
    TextAsset called name, or None."""
    order = ">" if read_header(data).big_endian else "<"
    wanted = name.encode("utf-8") if isinstance(name, str) else name
    for entry in read_objects(data):
        if entry.class_id != TEXT_ASSET:
            continue
        name_at, name_length = read_string(data, entry.start, order)
        if data[name_at:name_at + name_length] == wanted:
            return read_string(data, entry.start + 4 + align(name_length, 4), order)
    return None
