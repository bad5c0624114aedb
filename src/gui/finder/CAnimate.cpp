#include "CAnimate.h"

#include "AnimateControl.h"
#include "AppError.h"

#include <QLocale>

#include <cmath>

namespace bw {

namespace {

// A number given to AniPlay or Move as a 32-bit integer: rounded to the nearest whole number,
// a half to the even one, as the original's conversion did.
qint32 toLong(double value, const char* argument)
{
    double whole = std::floor(value);
    const double fraction = value - whole; // exact for every finite double
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    if (!std::isfinite(value) || whole < -2147483648.0 || whole > 2147483647.0)
        throw AppError(ErrorNumber::Overflow,
            QStringLiteral("The animation's %1 of %2 does not fit in a 32-bit integer")
                .arg(QLatin1String(argument), QString::number(value, 'g', QLocale::FloatingPointShortest)));
    return qint32(whole);
}

// The original wrote a given Frames value in hexadecimal digits and read those digits back as a
// decimal number; callers rely on 0 staying 0, and a letter among the digits fails.
qint32 framesParameter(qint32 frames)
{
    const QString digits = QString::number(quint32(frames), 16).toUpper();
    bool isDecimal = false;
    const qint32 value = digits.toInt(&isDecimal, 10); // at most 8 digits: always fits
    if (!isDecimal)
        throw AppError(ErrorNumber::TypeMismatch,
            QStringLiteral("The animation's Frames of %1 cannot be played: its hexadecimal digits %2 are not a "
                           "decimal number")
                .arg(frames)
                .arg(digits));
    return value;
}

} // namespace

CAnimate::CAnimate() = default;

CAnimate::~CAnimate()
{
    if (m_hwnd)
        DestroyAniWindow();
}

quintptr CAnimate::hwnd() const
{
    return reinterpret_cast<quintptr>(m_hwnd.data());
}

void CAnimate::setAutoPlay(bool NewVal)
{
    m_autoPlay = NewVal;
    if (m_hwnd)
        CreateAniWindow();
}

void CAnimate::setCenter(bool NewVal)
{
    m_center = NewVal;
    if (m_hwnd)
        CreateAniWindow();
}

void CAnimate::setFileName(const QString& NewVal)
{
    m_fileName = NewVal;
    m_resourceId = 0;
    OpenAniClip();
}

void CAnimate::setResourceID(qint32 NewVal)
{
    m_resourceId = NewVal;
    m_fileName.clear();
    OpenAniClip();
}

void CAnimate::setParent(QWidget* NewVal)
{
    m_parent = NewVal;
    if (m_hwnd)
        CreateAniWindow();
}

void CAnimate::setTransparent(bool NewVal)
{
    m_transparent = NewVal;
    if (m_hwnd)
        CreateAniWindow();
}

void CAnimate::setHeight(qint32 NewVal)
{
    Move(std::nullopt, std::nullopt, std::nullopt, NewVal);
}

void CAnimate::setLeft(qint32 NewVal)
{
    Move(NewVal);
}

void CAnimate::setTop(qint32 NewVal)
{
    Move(std::nullopt, NewVal);
}

void CAnimate::setWidth(qint32 NewVal)
{
    Move(std::nullopt, std::nullopt, NewVal);
}

void CAnimate::setVisible(bool NewVal)
{
    m_visible = NewVal;
    // Hiding leaves the clip running, and Playing as it was.
    if (m_hwnd)
        m_hwnd->setVisible(NewVal);
}

void CAnimate::AniPlay(std::optional<double> Repeat, std::optional<double> Frames)
{
    const qint32 repeat = Repeat ? toLong(*Repeat, "Repeat") : -1;
    // Omitted: from frame 0 (low 16 bits) through 0xFFFF, the last (high 16 bits).
    const quint32 frames = Frames ? quint32(framesParameter(toLong(*Frames, "Frames"))) : 0xFFFF0000u;
    if (!m_hwnd)
        CreateAniWindow(); // such a control has no clip open, so the play below fails
    m_playing = m_hwnd && m_hwnd->play(repeat, int(frames & 0xFFFF), int(frames >> 16));
}

void CAnimate::AniStop()
{
    if (m_hwnd && m_hwnd->stop())
        m_playing = false;
}

void CAnimate::Move(
    std::optional<double> Left, std::optional<double> Top, std::optional<double> Width, std::optional<double> Height)
{
    // Every argument is converted before any is stored, so a call that fails changes nothing.
    const qint32 left = Left ? toLong(*Left, "Left") : m_left;
    const qint32 top = Top ? toLong(*Top, "Top") : m_top;
    const qint32 width = Width ? toLong(*Width, "Width") : m_width;
    const qint32 height = Height ? toLong(*Height, "Height") : m_height;
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    if (m_hwnd) {
        m_hwnd->setGeometry(m_left, m_top, std::max(0, m_width), std::max(0, m_height));
        m_hwnd->update();
    }
}

void CAnimate::CreateAniWindow()
{
    bool wasPlaying = false;
    if (m_hwnd) {
        wasPlaying = m_playing;
        DestroyAniWindow();
    }

    AnimateControl::Styles styles;
    if (m_autoPlay)
        styles |= AnimateControl::Style::AutoPlay;
    if (m_center)
        styles |= AnimateControl::Style::Center;
    if (m_transparent)
        styles |= AnimateControl::Style::Transparent;
    // A child control needs a parent: without one there is no control.
    if (m_parent) {
        m_hwnd = new AnimateControl(styles, m_parent);
        m_hwnd->setGeometry(m_left, m_top, std::max(0, m_width), std::max(0, m_height));
        m_hwnd->setVisible(m_visible);
    }

    if (wasPlaying) {
        // The clip restarts from its first frame and loops, whatever range was playing before.
        OpenAniClip();
        AniPlay();
    }
    if (m_visible && m_parent)
        m_parent->update();
}

void CAnimate::OpenAniClip()
{
    if (m_hwnd)
        AniStop();
    else
        CreateAniWindow();
    if (!m_hwnd)
        return;

    bool opened = false;
    if (m_resourceId != 0)
        opened = m_hwnd->openResource(m_resourceId);
    else if (!m_fileName.isEmpty())
        opened = m_hwnd->openFile(m_fileName);
    // Without a source nothing is opened, and the result counts as a failure.
    m_playing = m_autoPlay && opened;
    if (opened && !m_center) {
        // The control has taken the frame size. The fields follow it, so that a later Move of
        // the position alone keeps that size instead of shrinking the control to nothing.
        m_width = m_hwnd->width();
        m_height = m_hwnd->height();
    }
}

void CAnimate::DestroyAniWindow()
{
    if (m_hwnd) {
        AniStop();
        delete m_hwnd.data();
    }
}

} // namespace bw
