// What a member's own file is, told by its first bytes: the kind and the name it goes out under.
#include <gtest/gtest.h>

#include "store/own_file.h"

namespace {

using own_file::Kind;

TEST(OwnFile, ThePicturesAndMediaByTheirBytesAndNothingElse) {
    const struct {
        const char* hex;  // the first bytes
        Kind kind;
        const char* extension;
    } cases[] = {
        {"89504e470d0a1a0a0000", Kind::Picture, ".png"},
        {"424d36000000000000003600000028000000", Kind::Picture, ".bmp"},
        {"524946461000000057454250", Kind::Picture, ".webp"},
        {"fffb9064", Kind::Medium, ".mp3"},
        {"000000186674797069736f6d", Kind::Medium, ".mp4"},
        // "BM" before a script, a cut PNG signature, a Flash film, an AVIF still: none is kept, whatever its
        // name (pages, drawings and scripts: the package and site tests).
        {"424d3c7363726970743e", Kind::None, ""},
        {"89504e473c", Kind::None, ""},
        {"4657530a", Kind::None, ""},
        {"0000001c6674797061766966", Kind::None, ""},
        {"", Kind::None, ""},
    };
    for (const auto& c : cases) {
        const own_file::Type type = own_file::TypeOf(QByteArray::fromHex(c.hex));
        EXPECT_EQ(type.kind, c.kind) << c.hex;
        EXPECT_EQ(type.extension, QString::fromLatin1(c.extension)) << c.hex;
    }
}

}  // namespace
