#include "media/AviClip.h"
#include "support/AviBuilder.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace bw;
using namespace bw::test;

namespace {

QList<quint32> smallPalette()
{
    QList<quint32> colours;
    for (quint32 i = 0; i < 10; ++i)
        colours.append((i * 25) << 16 | (255 - i * 25) << 8 | (i * 7));
    return colours;
}

// 5 × 3 pixels, bottom line first: every kind of RLE8 code that a frame may use.
AviSpec rleSpec()
{
    AviSpec spec;
    spec.palette = smallPalette();
    spec.frames = {
        // runs, an absolute stretch of odd length with its pad byte, lines, the end of the picture
        QByteArray::fromHex("0501 0000 0003 020304 00 0205 0000 0506 0001"),
        // a skip: everything but two pixels stays from the frame before
        QByteArray::fromHex("0002 0201 0207 0001"),
        // a line skipped whole, and the codes end without an end-of-picture
        QByteArray::fromHex("0000 0508"),
    };
    return spec;
}

// 5 × 3 pixels stored uncompressed: rows of 8 bytes (padded to 32 bits), bottom row first.
AviSpec rawSpec()
{
    AviSpec spec;
    spec.compression = 0;
    spec.palette = smallPalette();
    spec.frames = {
        QByteArray::fromHex("0102030405eeeeee 0607080900eeeeee 0908070605eeeeee"),
        QByteArray::fromHex("0000000000000000 0101010101000000 0202020202000000"),
    };
    return spec;
}

QString toolOrEmpty(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Runs a program to its end; true when it succeeded. Its output goes to *output when given.
bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// ffmpeg's own decoding of a clip: rgb24 frames one after the other.
QByteArray ffmpegRgb(const QString& ffmpeg, const QString& path)
{
    QByteArray rgb;
    run(ffmpeg,
        {"-nostdin", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-fps_mode", "passthrough", "-"},
        &rgb);
    return rgb;
}

QByteArray ourRgb(const AviClip& clip)
{
    QByteArray rgb;
    for (const QByteArray& frame : clip.frames)
        for (char index : frame) {
            const quint32 colour = clip.colourOf(quint8(index));
            rgb += char(colour >> 16);
            rgb += char(colour >> 8);
            rgb += char(colour);
        }
    return rgb;
}

qsizetype dataOf(const QByteArray& clip, const char* fourcc)
{
    return clip.indexOf(fourcc) + 8;
}

} // namespace

TEST(AviClip, TheSearchClip)
{
    const QByteArray bytes = searchClipBytes();
    QString why;
    const std::optional<AviClip> clip = parseAviClip(bytes, &why);
    ASSERT_TRUE(clip) << why.toStdString();
    EXPECT_EQ(clip->width, 48);
    EXPECT_EQ(clip->height, 50);
    EXPECT_EQ(clip->frameCount(), 23);
    EXPECT_EQ(clip->microSecPerFrame, 142857u);
    EXPECT_EQ(clip->palette.size(), 64);
    EXPECT_EQ(clip->palette[13], 0xffff00ffu);
    for (int n = 0; n < clip->frameCount(); ++n) {
        const QByteArray& frame = clip->frames[size_t(n)];
        // The control finds the background in the first pixel.
        EXPECT_EQ(frame[0], 13) << "frame " << n;
        // The glass moves.
        EXPECT_NE(frame, clip->frames[size_t((n + 1) % clip->frameCount())]) << "frame " << n;
    }

    // Its index names every frame chunk, as a key frame, counted from the movi list's type.
    const qsizetype index = bytes.lastIndexOf("idx1");
    const qsizetype movi = bytes.indexOf("movi");
    ASSERT_GT(index, movi);
    ASSERT_EQ(qFromLittleEndian<quint32>(bytes.constData() + index + 4), 23u * 16);
    for (int n = 0; n < 23; ++n) {
        const char* entry = bytes.constData() + index + 8 + 16 * n;
        EXPECT_EQ(QByteArray(entry, 4), "00dc");
        EXPECT_EQ(qFromLittleEndian<quint32>(entry + 4), 0x10u);
        const qsizetype chunk = movi + qFromLittleEndian<quint32>(entry + 8);
        EXPECT_EQ(bytes.mid(chunk, 4), "00dc") << "entry " << n;
        EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + chunk + 4), qFromLittleEndian<quint32>(entry + 12));
    }
}

TEST(AviClip, TheToolRebuildsTheCommittedClip)
{
    const QString python = toolOrEmpty("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString output = dir.filePath("search.avi");
    QFile made(output);
    ASSERT_TRUE(run(python, {BLURBWISE_SOURCE_DIR "/tools/make_search_avi.py", output}));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    EXPECT_TRUE(made.readAll() == searchClipBytes())
        << "resources/search.avi is not what tools/make_search_avi.py makes";
}

TEST(AviClip, FfprobeReadsTheSearchClip)
{
    const QString ffprobe = toolOrEmpty("ffprobe");
    if (ffprobe.isEmpty())
        GTEST_SKIP() << "ffprobe is not installed";
    QByteArray output;
    ASSERT_TRUE(run(ffprobe,
        {"-v", "error", "-count_frames", "-show_entries",
            "stream=codec_name,width,height,r_frame_rate,nb_frames,nb_read_frames", "-of", "default=noprint_wrappers=1",
            searchClipPath()},
        &output));
    EXPECT_EQ(output.toStdString(),
        "codec_name=msrle\nwidth=48\nheight=50\nr_frame_rate=7/1\nnb_frames=23\nnb_read_frames=23\n");
}

TEST(AviClip, DecodesAsFfmpegDoes)
{
    const QString ffmpeg = toolOrEmpty("ffmpeg");
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed, so there is nothing to compare with";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"search", searchClipBytes()},
        {"rle8", buildAvi(rleSpec())},
        {"uncompressed", buildAvi(rawSpec())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".avi");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();

        QString why;
        const std::optional<AviClip> clip = parseAviClip(c.bytes, &why);
        ASSERT_TRUE(clip) << why.toStdString();
        const QByteArray ours = ourRgb(*clip);
        const QByteArray theirs = ffmpegRgb(ffmpeg, path);
        ASSERT_EQ(theirs.size(), ours.size());
        const qsizetype frameBytes = qsizetype(clip->width) * clip->height * 3;
        for (int n = 0; n < clip->frameCount(); ++n)
            EXPECT_TRUE(ours.sliced(n * frameBytes, frameBytes) == theirs.sliced(n * frameBytes, frameBytes))
                << "frame " << n;
    }
}

TEST(AviClip, DecodingRulesOfOurOwn)
{
    // An empty chunk repeats the frame before it; the rate comes from the stream header when
    // the main header gives none.
    AviSpec rle = rleSpec();
    rle.frames.insert(rle.frames.begin() + 1, QByteArray());
    rle.microSecPerFrame = 0;
    rle.scale = 1;
    rle.rate = 8;
    std::optional<AviClip> clip = parseAviClip(buildAvi(rle));
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->frameCount(), 4);
    EXPECT_EQ(clip->frames[1], clip->frames[0]);
    EXPECT_EQ(clip->frames[0], QByteArray::fromHex("0606060606 0203040505 0101010101"));
    EXPECT_EQ(clip->microSecPerFrame, 125000u);

    // Uncompressed rows may run top to bottom.
    AviSpec raw = rawSpec();
    raw.topDown = true;
    clip = parseAviClip(buildAvi(raw));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->frames[0], QByteArray::fromHex("0102030405 0607080900 0908070605"));
    EXPECT_EQ(clip->colourOf(200), 0xff000000u) << "an index past the palette is black";
}

TEST(AviClip, BadClipsFailCleanly)
{
    const QByteArray search = searchClipBytes();
    const QByteArray good = buildAvi(rleSpec());
    ASSERT_TRUE(parseAviClip(search));
    ASSERT_TRUE(parseAviClip(good));
    auto patched = [](QByteArray bytes, const char* fourcc, qsizetype offset, quint32 value) {
        patch32(bytes, dataOf(bytes, fourcc) + offset, value);
        return bytes;
    };
    auto withFrames = [](std::vector<QByteArray> frames, quint32 compression = 1) {
        AviSpec spec = rleSpec();
        spec.compression = compression;
        spec.frames = std::move(frames);
        return buildAvi(spec);
    };
    auto withPalette = [](qsizetype colours, quint32 declared) {
        AviSpec spec = rleSpec();
        spec.palette.resize(colours);
        QByteArray bytes = buildAvi(spec);
        patch32(bytes, dataOf(bytes, "strf") + 32, declared);
        return bytes;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"not RIFF", QByteArray("RIFX") + good.mid(4)},
        {"a RIFF file of another type", QByteArray(good).replace(8, 4, "WAVE")},
        {"cut after the RIFF header", search.left(12)},
        {"cut inside the headers", search.left(100)},
        {"cut inside the frames", search.left(search.size() / 2)},
        {"cut by one byte", search.chopped(1)},
        {"RIFF size past the end", patched(good, "RIFF", -4, quint32(good.size()))},
        {"chunk larger than its list", patched(good, "avih", -4, 0xFFFFFFF0u)},
        {"main header too short", patched(good, "avih", -4, 20)},
        {"stream of sound", patched(good, "strh", 0, 0x73647561u /* auds */)},
        {"bitmap header too short", patched(good, "strf", 0, 12)},
        {"bitmap header longer than its chunk", patched(good, "strf", 0, 4000)},
        {"24 bits per pixel", patched(good, "strf", 12, 1 | 24 << 16)},
        {"RLE4", patched(good, "strf", 16, 2)},
        {"width 0", patched(good, "strf", 4, 0)},
        {"width 100000", patched(good, "strf", 4, 100000)},
        {"negative width", patched(good, "strf", 4, quint32(-5))},
        {"height 0", patched(good, "strf", 8, 0)},
        {"RLE8 rows top to bottom", patched(good, "strf", 8, quint32(-3))},
        {"palette too short", withPalette(10, 64)},
        {"no palette for 256 colours", withPalette(0, 0)},
        {"palette of 300 colours", withPalette(10, 300)},
        {"no movi list", QByteArray(good).replace(good.indexOf("movi"), 4, "movj")},
        {"no hdrl list", QByteArray(good).replace(good.indexOf("hdrl"), 4, "hdrx")},
        {"no frames", withFrames({})},
        {"frame chunk past its list", patched(good, "00dc", -4, 1000)},
        {"no frame rate",
            [] {
                AviSpec spec = rleSpec();
                spec.microSecPerFrame = 0;
                spec.rate = 0;
                return buildAvi(spec);
            }()},
        {"run past the end of a line", withFrames({QByteArray::fromHex("0601 0001")})},
        {"run after another past the end", withFrames({QByteArray::fromHex("0301 0301 0001")})},
        {"absolute run past the end of a line", withFrames({QByteArray::fromHex("0006 010203040506 0001")})},
        {"absolute run past the end of the data", withFrames({QByteArray::fromHex("0004 0102")})},
        {"skip past the right edge", withFrames({QByteArray::fromHex("0002 0600")})},
        {"skip above the top", withFrames({QByteArray::fromHex("0002 0004")})},
        {"run above the top", withFrames({QByteArray::fromHex("0000 0000 0000 0101")})},
        {"end of line above the top", withFrames({QByteArray::fromHex("0000 0000 0000 0000")})},
        {"code cut short", withFrames({QByteArray::fromHex("0501 00")})},
        {"skip cut short", withFrames({QByteArray::fromHex("0002 01")})},
        {"uncompressed frame too short", withFrames({QByteArray(10, '\1')}, 0)},
        {"more frames than may be decoded",
            [] {
                AviSpec spec;
                spec.width = spec.height = 4096;
                spec.palette = smallPalette();
                spec.frames.assign(5, QByteArray()); // 16 MiB each
                return buildAvi(spec);
            }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        EXPECT_FALSE(parseAviClip(c.bytes, &why));
        EXPECT_FALSE(why.isEmpty());
    }

    // Every prefix of a clip is a cut clip; bytes changed at random never crash the reader.
    for (qsizetype length = 0; length < good.size(); ++length)
        EXPECT_FALSE(parseAviClip(good.left(length))) << "prefix of " << length << " bytes";
    std::mt19937 random(5);
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes = (round & 1) ? search : good;
        for (int changes = 1 + round % 8; changes > 0; --changes)
            bytes[std::uniform_int_distribution<qsizetype>(0, bytes.size() - 1)(random)] = char(random());
        const std::optional<AviClip> clip = parseAviClip(bytes);
        if (clip) {
            EXPECT_EQ(qsizetype(clip->frames.front().size()), qsizetype(clip->width) * clip->height);
        }
    }
}

TEST(AviClip, ReadFromFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cut = dir.filePath("cut.avi");
    QFile file(cut);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(searchClipBytes().left(5000));
    file.close();

    struct Case {
        QString path;
        bool opens;
        QString reason; // part of the text that says why not
    } cases[] = {
        {searchClipPath(), true, ""},
        {dir.filePath("missing.avi"), false, "no such file"},
        {dir.path(), false, "not a regular file"},
        {"/dev/zero", false, "not a regular file"},
        {cut, false, "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString why;
        EXPECT_EQ(bool(readAviClipFile(c.path, &why)), c.opens);
        if (!c.opens) {
            EXPECT_TRUE(why.contains(c.path) && why.contains(c.reason)) << why.toStdString();
        }
    }
}
