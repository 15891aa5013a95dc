/*
 * Carries out the platform-independent test helpers: a scratch folder with a file system for it,
 * an environment variable that restores itself, whole-file reads and writes, replay of a fuzz
 * corpus, synthetic and manifest-listed asset files, and a ZIP merge done by the host's Python.
 * The platform files supply remove_scratch_folder, set_environment_variable, host_program_output
 * and host_path. Each manifest reader takes whitespace-separated words until a record fails to
 * parse, reusing one struct whose fields every record overwrites. An empty list throws.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

scoped_temp_folder::scoped_temp_folder() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    // Up to 100 random names are tried. create_directory returns false for a name that is already
    // taken and throws on other failures.
    for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
        const std::filesystem::path candidate =
            std::filesystem::temp_directory_path() / ("installer-test-" + std::to_string(random() % 1000000000));
        // False when the name is taken: another test's folder.
        if (std::filesystem::create_directory(candidate)) folder_ = candidate;
    }
    // Reached only when all 100 names were taken.
    if (folder_.empty()) throw std::runtime_error("no scratch folder");
    // Made after the folder exists, so files() can be used as soon as construction ends.
    files_ = platform::make_system_file_system(folder_);
}

scoped_temp_folder::~scoped_temp_folder() { remove_scratch_folder(folder_); }

scoped_environment_variable::scoped_environment_variable(const char* name, const std::optional<std::string>& value)
    : name_(name) {
    // previous_ stays empty when the variable was unset, so the destructor unsets it again.
    if (const char* old = std::getenv(name)) previous_ = old;
    set_environment_variable(name, value);
}

scoped_environment_variable::~scoped_environment_variable() { set_environment_variable(name_.c_str(), previous_); }

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty string rather than an error.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void expect_corpus_keeps_its_properties(const std::filesystem::path& corpus,
                                        const std::function<const char*(const std::string& input)>& problem) {
    // ASSERT ends the test here, since nothing can be replayed from a missing folder.
    ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        const char* found = problem(read_file(entry.path()));
        EXPECT_EQ(nullptr, found) << found;
        ++seeds;
    }
    // An empty corpus would let every check pass, so at least one seed is required.
    EXPECT_GT(seeds, 0);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    // trunc makes the file hold exactly these bytes, whatever it held before.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const std::filesystem::path asset_file = "Data/sharedassets0.assets";

test_asset make_asset(std::size_t region_length) {
    std::string letters(region_length, '\0');
    // The letters repeat every 26 bytes: a region of 30 holds a to z, then abcd.
    for (std::size_t i = 0; i < region_length; ++i) letters[i] = static_cast<char>('a' + i % 26);
    return make_asset(region_length, letters);
}

test_asset make_asset(std::size_t region_length, const std::string& text) {
    using namespace std::string_literals;
    // The text is cut to the region, or padded with zero bytes up to it.
    std::string region = text.substr(0, region_length);
    region.resize(region_length, '\0');
    const std::string head = "UnityFS\x01\x02 Engl Fren "s;
    test_asset asset;
    std::string length_field(4, '\0');
    // Little-endian: a length of 300 gives the bytes 0x2C, 0x01, 0, 0.
    for (int i = 0; i < 4; ++i) length_field[i] = static_cast<char>(region_length >> (8 * i) & 0xff);
    asset.bytes =
        head + "English" + "\0"s + length_field + region + "\x05tailbyte" + "French" + "\0\0\0\x07more records"s;
    // The region starts after "English" (7 bytes), its terminating zero byte (1) and the 4-byte
    // length field: 12 bytes past the head.
    asset.start = head.size() + 12;
    asset.length = region_length;
    return asset;
}

std::string genuine_asset::name() const {
    std::ostringstream text;
    text << file.filename().string() << " (format " << format << ", " << (big_endian ? "big" : "little") << "-endian, "
         << (type_trees ? "type trees" : "no type trees") << ", " << layout << ")";
    return text.str();
}

std::vector<genuine_asset> genuine_assets() {
    const std::filesystem::path folder = VARNHOLT_TEST_ASSETS;
    std::ifstream manifest(folder / "assets.txt");
    std::vector<genuine_asset> assets;
    std::string name, endian, trees;
    genuine_asset asset;
    // Seven words per asset: name, format, byte order, type-tree word, layout, text start and text
    // length. Only "big" and "tree" set the flags.
    while (manifest >> name >> asset.format >> endian >> trees >> asset.layout >> asset.text_start >>
           asset.text_length) {
        asset.file = folder / name;
        asset.big_endian = endian == "big";
        asset.type_trees = trees == "tree";
        assets.push_back(asset);
    }
    if (assets.empty()) throw std::runtime_error("no test assets in " + folder.string());
    return assets;
}

std::string locator_lines(const test_asset& asset) { return locator_lines(asset.start, asset.length); }

// std::hex stays in effect, so both numbers print in lowercase hex: a start of 26 and a length of
// 300 give 0x1a and 0x12c.
std::string locator_lines(std::uint64_t start, std::uint64_t length) {
    std::ostringstream lines;
    lines << "正在定位文本字段位置，这可能需要较长时间，请坐和放宽^_^\n"
          << "找到文本起始点：0x" << std::hex << start << "\n"
          << "找到文本长度：0x" << length << "\n";
    return lines.str();
}

// The expected record text lies beside the asset, in a file named after it with ".installed"
// added.
std::string update_asset::installed() const { return read_file(file.string() + ".installed"); }

std::vector<update_asset> update_assets() {
    const std::filesystem::path folder = VARNHOLT_TEST_ASSETS;
    std::ifstream manifest(folder / "updates.txt");
    std::vector<update_asset> assets;
    std::string name;
    update_asset asset;
    // Eight words per asset, in the order of the struct's fields after file.
    while (manifest >> name >> asset.variant >> asset.text_start >> asset.text_length >> asset.outcome >>
           asset.translated >> asset.rows >> asset.left_out) {
        asset.file = folder / name;
        assets.push_back(asset);
    }
    if (assets.empty()) throw std::runtime_error("no update assets in " + folder.string());
    return assets;
}

std::vector<record_asset> record_assets() {
    const std::filesystem::path folder = VARNHOLT_TEST_ASSETS;
    std::ifstream manifest(folder / "records.txt");
    std::vector<record_asset> assets;
    std::string name;
    record_asset asset;
    // Four words per asset: name, kind, text start and text length.
    while (manifest >> name >> asset.kind >> asset.text_start >> asset.text_length) {
        asset.file = folder / name;
        assets.push_back(asset);
    }
    if (assets.empty()) throw std::runtime_error("no record assets in " + folder.string());
    return assets;
}

std::string write_merged_zip(const std::filesystem::path& out, const std::vector<std::filesystem::path>& sources,
                             const std::vector<std::pair<std::string, std::string>>& added) {
    // The script keeps its entries in a dictionary, so an entry with a name seen before replaces
    // the earlier data but keeps its place. Added entries get a fixed timestamp, and "done" is
    // printed only after the archive is closed.
    std::vector<std::string> words{"python3", "-c",
                                   "import sys, zipfile\n"
                                   "out, count = sys.argv[1], int(sys.argv[2])\n"
                                   "entries = {}\n"
                                   "for source in sys.argv[3:3 + count]:\n"
                                   "    with zipfile.ZipFile(source) as z:\n"
                                   "        for info in z.infolist(): entries[info.filename] = (info, z.read(info))\n"
                                   "rest = sys.argv[3 + count:]\n"
                                   "for name, text in zip(rest[0::2], rest[1::2]):\n"
                                   "    entries[name] = (zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0)), text.encode())\n"
                                   "with zipfile.ZipFile(out, 'w') as z:\n"
                                   "    for info, data in entries.values(): z.writestr(info, data)\n"
                                   "print('done')",
                                   host_path(out), std::to_string(sources.size())};
    // The count passed before the sources tells the script where they end and the added name and
    // bytes pairs begin.
    for (const std::filesystem::path& source : sources) words.push_back(host_path(source));
    for (const auto& [name, bytes] : added) {
        words.push_back(name);
        words.push_back(bytes);
    }
    const std::optional<std::string> done = host_program_output(words);
    // No host program, or any output other than the final "done" line, means no archive can be
    // trusted.
    if (done.value_or("no host program") != "done\n") throw std::runtime_error("the host's Python wrote no ZIP");
    return read_file(out);
}
