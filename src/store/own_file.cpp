/*
 * Tells a member's own file by its first bytes alone. TypeOf tries, in this order, the fixed
 * prefixes, the forms inside a RIFF or FORM container, a bitmap header, the header that gives
 * .webm or .mkv, the ISO media family and a bare MPEG or ADTS frame. The first match wins, and
 * Kind::None means no match. Dropped notes, per member and in the order first met, each distinct
 * stored file that Kept refuses, and Notice turns those notes into the user's message.
 */
#include "store/own_file.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "frame/builtin_seeds.h"
#include "frame/text_scramble.h"
#include "frame/translated.h"
#include "platform/vbcompat.h"
#include "store/picture_refs.h"

namespace own_file {

namespace {

using namespace std::string_view_literals;

// Too short an input gives false instead of a read past its end, and every test below leans on
// this.
bool At(const QByteArray& bytes, qsizetype offset, std::string_view magic) {
    return bytes.size() >= offset + qsizetype(magic.size()) &&
           std::memcmp(bytes.constData() + offset, magic.data(), magic.size()) == 0;
}

// Little-endian: bytes 28 00 00 00 give 40. The caller must make sure four bytes exist at offset.
quint32 Le32(const QByteArray& bytes, qsizetype offset) {
    quint32 value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | uchar(bytes[offset + i]);
    return value;
}

struct Magic {
    qsizetype offset;
    std::string_view bytes;
    Kind kind;
    const char* extension;
};

// A prefix anywhere in this table wins over every later test in TypeOf.
const Magic kMagics[] = {
    {0, "\x89PNG\r\n\x1A\n"sv, Kind::Picture, ".png"},
    {0, "\xFF\xD8\xFF"sv, Kind::Picture, ".jpg"},
    {0, "GIF87a"sv, Kind::Picture, ".gif"},
    {0, "GIF89a"sv, Kind::Picture, ".gif"},
    {0, "ID3"sv, Kind::Medium, ".mp3"},
    {0, "MThd"sv, Kind::Medium, ".mid"},
    {0, "OggS"sv, Kind::Medium, ".ogg"},
    {0, "fLaC"sv, Kind::Medium, ".flac"},
    {0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"sv, Kind::Medium, ".asf"},
    {0, ".RMF"sv, Kind::Medium, ".rm"},
    {0, "FLV\x01"sv, Kind::Medium, ".flv"},
    {0, "\x00\x00\x01\xBA"sv, Kind::Medium, ".mpg"},
    {0, "\x00\x00\x01\xB3"sv, Kind::Medium, ".mpg"},
    {0, "#!AMR"sv, Kind::Medium, ".amr"},
    {0, ".snd"sv, Kind::Medium, ".au"},
};

// The forms within a RIFF or IFF container.
const Magic kContained[] = {
    {8, "WEBP"sv, Kind::Picture, ".webp"}, {8, "WAVE"sv, Kind::Medium, ".wav"},
    {8, "AVI "sv, Kind::Medium, ".avi"},   {8, "RMID"sv, Kind::Medium, ".mid"},
    {8, "AIFF"sv, Kind::Medium, ".aif"},   {8, "AIFC"sv, Kind::Medium, ".aif"},
};

// "BM" alone is two letters any text may begin with: the header's own size must be one of the known.
bool IsBitmap(const QByteArray& bytes) {
    // Eighteen bytes are needed for the four read at offset 14.
    if (!At(bytes, 0, "BM"sv) || bytes.size() < 18) return false;
    switch (Le32(bytes, 14)) {
        case 12:
        case 40:
        case 52:
        case 56:
        case 64:
        case 108:
        case 124:
            return true;
        default:
            return false;
    }
}

// An MPEG audio frame header (MP3 and its kin) or an ADTS one (AAC), without a tag before it.
Type MpegAudio(const QByteArray& bytes) {
    // Fewer than three bytes, or a first pair that fails the mask, is no frame.
    if (bytes.size() < 3 || uchar(bytes[0]) != 0xFF || (uchar(bytes[1]) & 0xE0) != 0xE0) return {};
    const uchar b1 = uchar(bytes[1]), b2 = uchar(bytes[2]);
    // When these two bits are clear, the header is taken only as .aac and only when the masked
    // byte is exactly 0xF0; anything else is no type.
    if ((b1 & 0x06) == 0) return (b1 & 0xF6) == 0xF0 ? Type{Kind::Medium, QStringLiteral(".aac")} : Type{};
    // Each field is refused at its one excluded value. For example, b1 = 0xFB and b2 = 0x90 give
    // 3, 0 and 9, none excluded, so the bytes are .mp3.
    const bool versionKnown = (b1 >> 3 & 3) != 1, rateKnown = (b2 >> 2 & 3) != 3,
               bitrateKnown = b2 >> 4 != 15;
    return versionKnown && rateKnown && bitrateKnown ? Type{Kind::Medium, QStringLiteral(".mp3")} : Type{};
}

// The ISO media family: films and sound, but its still pictures (HEIF, AVIF) are none the engine shows.
Type IsoMedia(const QByteArray& bytes) {
    if (!At(bytes, 4, "ftyp"sv) || bytes.size() < 12) return {};
    const QByteArray brand = bytes.mid(8, 4);
    // A still-image brand gives None, so such a file is dropped instead of being kept as a medium.
    for (const char* still : {"heic", "heix", "hevc", "heif", "mif1", "msf1", "avif", "avis"})
        if (brand == still) return {};
    if (brand.startsWith("M4A") || brand.startsWith("M4B")) return {Kind::Medium, QStringLiteral(".m4a")};
    if (brand == "qt  ") return {Kind::Medium, QStringLiteral(".mov")};
    if (brand.startsWith("3g")) return {Kind::Medium, QStringLiteral(".3gp")};
    // Any other brand, even an unknown one, is kept as .mp4.
    return {Kind::Medium, QStringLiteral(".mp4")};
}

}  // namespace

Type TypeOf(const QByteArray& bytes) {
    for (const Magic& magic : kMagics)
        if (At(bytes, magic.offset, magic.bytes)) return {magic.kind, QString::fromLatin1(magic.extension)};
    if (At(bytes, 0, "RIFF"sv) || At(bytes, 0, "FORM"sv))
        for (const Magic& form : kContained)
            if (At(bytes, form.offset, form.bytes)) return {form.kind, QString::fromLatin1(form.extension)};
    if (IsBitmap(bytes)) return {Kind::Picture, QStringLiteral(".bmp")};
    // The choice of extension looks at the first kHeadBytes only.
    if (At(bytes, 0, "\x1A\x45\xDF\xA3"sv))
        return {Kind::Medium,
                bytes.left(kHeadBytes).contains("webm") ? QStringLiteral(".webm") : QStringLiteral(".mkv")};
    if (const Type iso = IsoMedia(bytes); iso.kind != Kind::None) return iso;
    return MpegAudio(bytes);
}

bool Dropped::Passes(const QString& member, const QByteArray& bytes, const QString& storedPath) {
    // A file that passes is never noted, so Notice lists only files that were left out.
    if (bytes.isEmpty() || Kept(bytes)) return true;
    auto at = at_.constFind(member);
    // A member is appended when first met, and at_ keeps its index so later files join the same
    // entry.
    if (at == at_.cend()) {
        at = at_.insert(member, byMember_.size());
        byMember_.append({member, {}});
    }
    // The stored path goes the same way as in outside_page::StoredCleaned: trimmed, scrambled with
    // StoreKey, then resolved below the temp folder.
    const QString file = picture_refs::PictureBelowTemp(EncodeText(Trim(storedPath), StoreKey()));
    // U+0000 between member and file keeps "ab" with "c" apart from "a" with "bc", so each file is
    // listed once per member.
    if (!seen_.contains(member + QChar(0) + file)) {
        seen_.insert(member + QChar(0) + file);
        byMember_[*at].second << file;
    }
    return false;
}

void Dropped::Clear() {
    // All three are cleared together because at_ holds indexes into byMember_.
    byMember_.clear();
    at_.clear();
    seen_.clear();
}

QString Dropped::Notice() const {
    if (byMember_.isEmpty()) return QString();
    constexpr qsizetype kMembersShown = 20;
    constexpr qsizetype kFilesShown = 10;
    QString text = Translated(QStringLiteral(
        "下列成员带有不是图片、声音或视频的文件（网页、SVG 图形、脚本等），这些文件没有导入："));
    // With 25 members, the first 20 are listed, and then a closing line gives the total of 25.
    for (qsizetype i = 0; i < std::min(kMembersShown, byMember_.size()); ++i) {
        const QStringList& files = byMember_[i].second;
        text += QLatin1Char('\n') + byMember_[i].first + QStringLiteral("：") +
                files.mid(0, kFilesShown).join(QStringLiteral("、"));
        // Past ten files, only the first ten are named and the member's full count follows them.
        if (files.size() > kFilesShown) text += Translated(QStringLiteral("……共 %1 个")).arg(files.size());
    }
    if (byMember_.size() > kMembersShown)
        text += QLatin1Char('\n') + Translated(QStringLiteral("……共 %1 个成员。")).arg(byMember_.size());
    return text;
}

}  // namespace own_file
