#include "AppError.h"
#include "finder/AnimateControl.h"
#include "finder/CAnimate.h"
#include "media/AviClip.h"
#include "support/AviBuilder.h"

#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace bw;
using namespace bw::test;

namespace {

const QColor ParentColour(10, 120, 30);

// A window and its animation, set up the way the finder sets up its SearchAnimation.
class AnimateScene {
public:
    AnimateScene()
    {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, ParentColour);
        window.setPalette(palette);
        window.resize(200, 120);
    }
    void likeTheFinder()
    {
        anim.setParent(&window);
        anim.Move(20, 10);
        anim.setAutoPlay(false);
        anim.setCenter(false);
        anim.setTransparent(true);
        anim.setResourceID(1);
        anim.AniPlay(1, 0);
    }
    AnimateControl* control() const { return anim.control(); }
    void step(int frames)
    {
        for (int i = 0; i < frames; ++i)
            control()->advanceFrame();
    }

    QWidget window;
    CAnimate anim; // destroyed before its window, as the finder releases it
};

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// A 5 × 3 clip of two frames, to tell a file apart from the program's own clip.
QByteArray smallClip()
{
    AviSpec spec;
    spec.palette = {0xff00ff, 0x123456};
    spec.frames = {QByteArray::fromHex("0500 0000 0501 0000 0500 0001"), QByteArray::fromHex("0501 0001")};
    return buildAvi(spec);
}

} // namespace

TEST(SearchClipResource, IsLinkedIntoTheProgramAndTheTests)
{
    const QByteArray clip = searchClipBytes();
    ASSERT_FALSE(clip.isEmpty());
    QFile resource(":/avi/1");
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    EXPECT_TRUE(resource.readAll() == clip);

    QFile program(qEnvironmentVariable("BLURBWISE_BIN"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly)) << program.fileName().toStdString();
    EXPECT_TRUE(program.readAll().contains(clip)) << "the program does not carry the clip";
}

TEST(CAnimate, EdgeCases)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString smallPath = writeFile(dir, "small.avi", smallClip());
    struct Case {
        const char* name;
        std::function<void(AnimateScene&)> act;
        std::function<void(AnimateScene&)> check;
    } cases[] = {
        {"ResourceID without a Parent creates no window", [](AnimateScene& s) { s.anim.setResourceID(1); },
            [](AnimateScene& s) {
                EXPECT_EQ(s.anim.hwnd(), 0u);
                EXPECT_FALSE(s.anim.Playing());
                EXPECT_EQ(s.anim.ResourceID(), 1);
                EXPECT_TRUE(s.window.findChildren<AnimateControl*>().isEmpty());
            }},
        {"without centring the control takes the frame size", [](AnimateScene& s) { s.likeTheFinder(); },
            [](AnimateScene& s) {
                ASSERT_NE(s.anim.hwnd(), 0u);
                EXPECT_EQ(s.anim.hwnd(), reinterpret_cast<quintptr>(s.window.findChild<AnimateControl*>()));
                EXPECT_EQ(s.control()->geometry(), QRect(20, 10, 48, 50));
                EXPECT_EQ(s.anim.Width(), 48);
                EXPECT_EQ(s.anim.Height(), 50);
            }},
        {"AniPlay(1, 0) stands on the first frame", [](AnimateScene& s) { s.likeTheFinder(); },
            [](AnimateScene& s) {
                EXPECT_TRUE(s.anim.Playing()) << "the play request succeeded";
                EXPECT_FALSE(s.control()->isPlaying());
                s.step(5);
                EXPECT_EQ(s.control()->currentFrame(), 0);
            }},
        {"AniPlay() loops all 23 frames at 7 a second",
            [](AnimateScene& s) {
                s.likeTheFinder();
                s.anim.AniPlay();
            },
            [](AnimateScene& s) {
                EXPECT_TRUE(s.anim.Playing());
                EXPECT_EQ(s.control()->frameIntervalMs(), 143);
                s.step(22);
                EXPECT_EQ(s.control()->currentFrame(), 22);
                s.step(1);
                EXPECT_EQ(s.control()->currentFrame(), 0);
                s.step(23 * 40 + 7);
                EXPECT_EQ(s.control()->currentFrame(), 7);
                EXPECT_TRUE(s.control()->isPlaying());
            }},
        {"Visible false hides the window and keeps Playing",
            [](AnimateScene& s) {
                s.likeTheFinder();
                s.anim.AniPlay();
                s.anim.setVisible(false);
            },
            [](AnimateScene& s) {
                EXPECT_TRUE(s.control()->isHidden());
                EXPECT_TRUE(s.anim.Playing());
                s.step(3);
                EXPECT_EQ(s.control()->currentFrame(), 3);
                s.anim.setVisible(true);
                EXPECT_FALSE(s.control()->isHidden());
            }},
        {"Transparent while playing re-creates the window and restarts at frame 0",
            [](AnimateScene& s) {
                s.likeTheFinder();
                s.anim.AniPlay(1, 0x327683); // frames 3 to 5 once
                s.step(1);
                ASSERT_EQ(s.control()->currentFrame(), 4);
                const QPointer<AnimateControl> before = s.control();
                s.anim.setTransparent(false);
                EXPECT_TRUE(before.isNull()) << "the old window is destroyed";
            },
            [](AnimateScene& s) {
                ASSERT_NE(s.control(), nullptr);
                EXPECT_FALSE(s.control()->styles() & AnimateControl::Style::Transparent);
                EXPECT_EQ(s.control()->currentFrame(), 0);
                EXPECT_TRUE(s.anim.Playing());
                s.step(22 + 1 + 23 * 5);
                EXPECT_EQ(s.control()->currentFrame(), 0) << "an endless loop over the whole clip";
                EXPECT_TRUE(s.control()->isPlaying());
                EXPECT_EQ(s.control()->geometry(), QRect(20, 10, 48, 50));
            }},
        {"FileName and ResourceID clear each other",
            [&](AnimateScene& s) {
                s.likeTheFinder();
                s.anim.setFileName(smallPath);
            },
            [](AnimateScene& s) {
                EXPECT_EQ(s.anim.ResourceID(), 0);
                EXPECT_EQ(s.control()->frameSize(), QSize(5, 3)) << "the file is open";
                s.anim.setResourceID(1);
                EXPECT_TRUE(s.anim.FileName().isEmpty());
                EXPECT_EQ(s.control()->frameSize(), QSize(48, 50));
            }},
        {"Left alone moves the window and keeps its size",
            [](AnimateScene& s) {
                s.likeTheFinder();
                s.anim.setLeft(31);
            },
            [](AnimateScene& s) {
                EXPECT_EQ(s.control()->geometry(), QRect(31, 10, 48, 50));
                EXPECT_EQ(s.anim.Left(), 31);
                EXPECT_EQ(s.anim.Top(), 10);
            }},
        {"AutoPlay loops the clip as it opens; centred, the window keeps its size",
            [](AnimateScene& s) {
                s.anim.setParent(&s.window);
                s.anim.Move(0, 0, 100, 90);
                s.anim.setResourceID(1);
            },
            [](AnimateScene& s) {
                EXPECT_TRUE(s.anim.Playing());
                EXPECT_TRUE(s.control()->isPlaying());
                EXPECT_EQ(s.control()->geometry(), QRect(0, 0, 100, 90));
                EXPECT_EQ(s.anim.Width(), 100);
            }},
        {"a clip that cannot be opened leaves Playing false",
            [&](AnimateScene& s) {
                s.anim.setParent(&s.window);
                s.anim.setResourceID(1);
                s.anim.setFileName(smallPath + ".missing");
            },
            [](AnimateScene& s) {
                EXPECT_FALSE(s.anim.Playing());
                EXPECT_FALSE(s.control()->isOpen());
                EXPECT_TRUE(s.control()->lastError().contains("no such file"));
                s.anim.AniPlay();
                EXPECT_FALSE(s.anim.Playing());
            }},
        {"AniPlay without a window creates one, which has no clip to play",
            [](AnimateScene& s) {
                s.anim.setParent(&s.window);
                s.anim.AniPlay();
            },
            [](AnimateScene& s) {
                EXPECT_NE(s.anim.hwnd(), 0u);
                EXPECT_FALSE(s.anim.Playing());
            }},
        {"AniStop stands on the frame shown",
            [](AnimateScene& s) {
                s.likeTheFinder();
                s.anim.AniPlay();
                s.step(3);
                s.anim.AniStop();
            },
            [](AnimateScene& s) {
                EXPECT_FALSE(s.anim.Playing());
                EXPECT_FALSE(s.control()->isPlaying());
                s.step(4);
                EXPECT_EQ(s.control()->currentFrame(), 3);
            }},
        {"a window re-created while stopped shows no clip until a source is written",
            [](AnimateScene& s) {
                s.likeTheFinder();
                s.anim.AniStop();
                s.anim.setCenter(true);
            },
            [](AnimateScene& s) {
                EXPECT_FALSE(s.control()->isOpen());
                EXPECT_FALSE(s.anim.Playing());
                s.anim.setResourceID(1);
                EXPECT_TRUE(s.control()->isOpen());
            }},
        {"Parent moves the window to the new parent",
            [](AnimateScene& s) {
                s.likeTheFinder();
                s.anim.AniPlay();
                auto* other = new QWidget(&s.window);
                other->setObjectName("other");
                s.anim.setParent(other);
            },
            [](AnimateScene& s) {
                EXPECT_EQ(s.control()->parentWidget()->objectName(), "other");
                EXPECT_TRUE(s.control()->isPlaying());
                EXPECT_EQ(s.window.findChildren<AnimateControl*>().size(), 1);
            }},
        {"Parent 0 while playing leaves no window",
            [](AnimateScene& s) {
                s.likeTheFinder();
                s.anim.AniPlay();
                s.anim.setParent(nullptr);
            },
            [](AnimateScene& s) {
                EXPECT_EQ(s.anim.hwnd(), 0u);
                EXPECT_FALSE(s.anim.Playing());
                EXPECT_TRUE(s.window.findChildren<AnimateControl*>().isEmpty());
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimateScene scene;
        c.act(scene);
        c.check(scene);
    }
}

TEST(CAnimate, MoveRoundsHalfToEvenAndKeepsOmittedValues)
{
    struct Case {
        double given;
        qint32 stored;
    } cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-1.5, -2},
        {0.5, 0},
        {0.49999, 0},
        {2.6, 3},
        {-0.7, -1},
        {7, 7},
        {2147483647.4, 2147483647},
        {-2147483648.5, std::numeric_limits<qint32>::min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        AnimateScene scene;
        scene.anim.Move(1, 2, 3, 4);
        scene.anim.Move(c.given);
        EXPECT_EQ(scene.anim.Left(), c.stored);
        EXPECT_EQ(scene.anim.Top(), 2);
        scene.anim.Move(std::nullopt, std::nullopt, std::nullopt, c.given);
        EXPECT_EQ(scene.anim.Height(), c.stored);
        EXPECT_EQ(scene.anim.Width(), 3);
    }

    // A given 0 is stored; an omitted one keeps the value.
    AnimateScene scene;
    scene.anim.setParent(&scene.window);
    scene.anim.Move(5, 6, 70, 80);
    scene.anim.setResourceID(1);
    scene.anim.Move(0, std::nullopt, 0);
    EXPECT_EQ(scene.control()->geometry(), QRect(0, 6, 0, 80));

    // A number that does not fit fails the call, which changes nothing.
    for (double bad : {2147483647.5, -2147483649.0, 1e300, std::nan(""), -std::numeric_limits<double>::infinity()}) {
        try {
            scene.anim.Move(1, 1, 1, bad);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const AppError& error) {
            EXPECT_EQ(error.number, ErrorNumber::Overflow);
            EXPECT_TRUE(error.text.contains("Height")) << error.text.toStdString();
        }
        EXPECT_EQ(scene.control()->geometry(), QRect(0, 6, 0, 80));
        EXPECT_EQ(scene.anim.Left(), 0);
    }
}

TEST(CAnimate, AniPlayArguments)
{
    struct Case {
        const char* name;
        std::optional<double> repeat;
        std::optional<double> frames;
        bool plays;
        int frameAfterSteps; // after 30 steps
        bool stillPlaying;
    } cases[] = {
        {"both omitted: the whole clip without end", std::nullopt, std::nullopt, true, 30 % 23, true},
        {"Frames 0: the first frame", 1.0, 0.0, true, 0, false},
        {"Repeat 0 given: the first frame of the range", 0.0, std::nullopt, true, 0, false},
        {"Repeat omitted, Frames 0", std::nullopt, 0.0, true, 0, false},
        {"once through the whole clip ends on its last frame", 1.0, std::nullopt, true, 22, false},
        {"twice through frames 3 to 5 (digits 327683)", 2.0, double(0x327683), true, 5, false},
        {"Repeat 1.5 rounds to 2", 1.5, double(0x327683), true, 5, false},
        {"digits 10 read as decimal: from frame 10 to frame 0", 1.0, double(0x10), false, 0, false},
        {"digits 1572864 read as decimal: to frame 24, past the last", 1.0, double(0x1572864), false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimateScene scene;
        scene.likeTheFinder();
        scene.anim.AniPlay(c.repeat, c.frames);
        EXPECT_EQ(scene.anim.Playing(), c.plays);
        scene.step(30);
        EXPECT_EQ(scene.control()->currentFrame(), c.frameAfterSteps);
        EXPECT_EQ(scene.control()->isPlaying(), c.stillPlaying);
    }

    // A hexadecimal letter among the digits fails the call; the clip plays on as it was.
    struct Bad {
        double frames;
        int number;
    } bad[] = {{10, ErrorNumber::TypeMismatch}, {-1, ErrorNumber::TypeMismatch}, {0xFFFF0000u, ErrorNumber::Overflow},
        {1e10, ErrorNumber::Overflow}};
    AnimateScene scene;
    scene.likeTheFinder();
    scene.anim.AniPlay();
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.frames);
        try {
            scene.anim.AniPlay(1, b.frames);
            ADD_FAILURE() << b.frames << " was accepted";
        } catch (const AppError& error) {
            EXPECT_EQ(error.number, b.number);
        }
        EXPECT_TRUE(scene.anim.Playing());
        EXPECT_TRUE(scene.control()->isPlaying());
    }
    EXPECT_THROW(scene.anim.AniPlay(std::nan("")), AppError);
}

TEST(CAnimate, DestructionAndAParentThatGoesFirst)
{
    QPointer<AnimateControl> control;
    {
        AnimateScene scene;
        scene.likeTheFinder();
        control = scene.control();
        ASSERT_FALSE(control.isNull());
    }
    EXPECT_TRUE(control.isNull());

    auto window = std::make_unique<QWidget>();
    CAnimate anim;
    anim.setParent(window.get());
    anim.setResourceID(1);
    ASSERT_NE(anim.hwnd(), 0u);
    window.reset(); // takes its child control along
    EXPECT_EQ(anim.hwnd(), 0u);
    EXPECT_EQ(anim.Parent(), nullptr);
    anim.AniStop();
    anim.AniPlay();
    EXPECT_FALSE(anim.Playing());
}

// What the window shows: the clip's pixels, and the window's own colour where the clip has its
// background (or everywhere outside a centred frame).
TEST(AnimateControl, DrawsTheFrameOverTheParentsBackground)
{
    const std::optional<AviClip> clip = parseAviClip(searchClipBytes());
    ASSERT_TRUE(clip);
    struct Case {
        const char* name;
        AnimateControl::Styles styles;
        QRect geometry;
        QPoint frameAt;
    } cases[] = {
        {"transparent", AnimateControl::Style::Transparent, QRect(20, 10, 0, 0), QPoint(20, 10)},
        {"opaque", {}, QRect(20, 10, 0, 0), QPoint(20, 10)},
        {"centred", AnimateControl::Style::Center | AnimateControl::Style::Transparent, QRect(0, 0, 100, 110),
            QPoint(26, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimateScene scene;
        auto* control = new AnimateControl(c.styles, &scene.window);
        control->setGeometry(c.geometry);
        ASSERT_TRUE(control->openResource(1)) << control->lastError().toStdString();
        scene.window.show();
        for (int frame : {0, 1}) {
            ASSERT_TRUE(control->play(1, frame, frame));
            const QImage shown = scene.window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            int wrong = 0;
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 200; ++x) {
                    const QPoint in = QPoint(x, y) - c.frameAt;
                    QRgb expected = ParentColour.rgb();
                    if (in.x() >= 0 && in.y() >= 0 && in.x() < 48 && in.y() < 50) {
                        const QRgb colour = clip->colourOf(quint8(clip->frames[size_t(frame)][in.y() * 48 + in.x()]));
                        if (colour != 0xffff00ffu || !(c.styles & AnimateControl::Style::Transparent))
                            expected = colour;
                    }
                    wrong += shown.pixel(x, y) != expected;
                }
            EXPECT_EQ(wrong, 0) << "frame " << frame;
        }
    }
}

TEST(AnimateControl, OpenAndPlayRules)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString small = writeFile(dir, "small.avi", smallClip());
    const QString broken = writeFile(dir, "broken.avi", searchClipBytes().left(3000));
    QWidget window;
    AnimateControl control({}, &window);

    EXPECT_FALSE(control.play(-1, 0, AnimateControl::LastFrame)) << "no clip";
    EXPECT_FALSE(control.stop()) << "no clip";
    EXPECT_FALSE(control.openResource(2));
    EXPECT_TRUE(control.lastError().contains(":/avi/2"));

    ASSERT_TRUE(control.openFile(small));
    EXPECT_EQ(control.size(), QSize(5, 3));
    EXPECT_EQ(control.frameIntervalMs(), 100);
    EXPECT_FALSE(control.play(1, 0, 2)) << "past the last frame";
    EXPECT_FALSE(control.play(1, 1, 0)) << "backwards";
    EXPECT_TRUE(control.play(3, 0, 1));
    control.advanceFrame();
    EXPECT_EQ(control.currentFrame(), 1);
    EXPECT_TRUE(control.stop());
    EXPECT_FALSE(control.isPlaying());

    // A failed open closes the clip that was open.
    EXPECT_FALSE(control.openFile(broken));
    EXPECT_TRUE(control.lastError().contains("cut short")) << control.lastError().toStdString();
    EXPECT_FALSE(control.isOpen());
    EXPECT_FALSE(control.play(1, 0, 0));
}

TEST(AnimateControl, TheTimerPlaysTheClip)
{
    QWidget window;
    AnimateControl control(AnimateControl::Style::AutoPlay, &window);
    ASSERT_TRUE(control.openResource(1));
    EXPECT_TRUE(control.isPlaying());
    EXPECT_TRUE(QTest::qWaitFor([&] { return control.currentFrame() >= 2; }, 5000));
}
