#include "AnimateControl.h"

#include "media/AviClip.h"

#include <QPainter>

#include <cstring>

namespace bw {

AnimateControl::AnimateControl(Styles styles, QWidget* parent)
    : QWidget(parent)
    , m_styles(styles)
{
    setObjectName(QStringLiteral("AnimateControl"));
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AnimateControl::advanceFrame);
}

bool AnimateControl::openResource(int id)
{
    return openClip(QStringLiteral(":/avi/%1").arg(id));
}

bool AnimateControl::openFile(const QString& path)
{
    return openClip(path);
}

bool AnimateControl::openClip(const QString& path)
{
    closeClip();
    const std::optional<AviClip> clip = readAviClipFile(path, &m_lastError);
    if (!clip)
        return false;
    m_lastError.clear();

    QList<QRgb> colours(256, qRgb(0, 0, 0));
    for (int i = 0; i < 256; ++i)
        colours[i] = clip->colourOf(quint8(i));
    if (m_styles & Style::Transparent) {
        // As the platform's control did: every pixel of the first pixel's colour is left
        // unpainted, so the parent's background shows there.
        const QRgb background = clip->colourOf(quint8(clip->frames.front().front()));
        for (QRgb& colour : colours)
            if (colour == background)
                colour = qRgba(0, 0, 0, 0);
    }
    std::vector<QImage> frames;
    frames.reserve(clip->frames.size());
    for (const QByteArray& pixels : clip->frames) {
        QImage image(clip->width, clip->height, QImage::Format_Indexed8);
        if (image.isNull()) {
            m_lastError = QStringLiteral("Cannot open the clip %1: out of memory").arg(path);
            return false;
        }
        for (int y = 0; y < clip->height; ++y)
            std::memcpy(image.scanLine(y), pixels.constData() + qsizetype(y) * clip->width, size_t(clip->width));
        image.setColorTable(colours);
        frames.push_back(std::move(image));
    }
    m_frames = std::move(frames);
    m_frameSize = QSize(clip->width, clip->height);
    m_timer.setInterval(std::max(1, int((clip->microSecPerFrame + 500) / 1000)));
    if (!(m_styles & Style::Center))
        resize(m_frameSize);
    updateGeometry();
    update();
    if (m_styles & Style::AutoPlay)
        play(-1, 0, LastFrame);
    return true;
}

void AnimateControl::closeClip()
{
    m_timer.stop();
    m_frames.clear();
    m_frameSize = QSize();
    m_frame = 0;
    update();
}

bool AnimateControl::play(int repeat, int from, int to)
{
    if (!isOpen())
        return false;
    const int last = frameCount() - 1;
    if (to == LastFrame)
        to = last;
    if (from < 0 || from > to || to > last)
        return false;
    m_timer.stop();
    m_from = from;
    m_to = to;
    // Any other negative count is a very large one, as an unsigned count of the platform was.
    m_repeatsLeft = repeat == -1 ? std::nullopt : std::optional<quint32>(quint32(repeat));
    m_frame = from;
    update();
    if (from != to && repeat != 0)
        m_timer.start();
    return true;
}

bool AnimateControl::stop()
{
    if (!isOpen())
        return false;
    m_timer.stop();
    return true;
}

void AnimateControl::advanceFrame()
{
    if (!isPlaying())
        return;
    if (m_frame < m_to) {
        ++m_frame;
    } else if (!m_repeatsLeft || --*m_repeatsLeft > 0) {
        m_frame = m_from;
    } else {
        m_timer.stop(); // the last pass ends on its last frame
        return;
    }
    update();
}

QSize AnimateControl::sizeHint() const
{
    return isOpen() ? m_frameSize : QWidget::sizeHint();
}

void AnimateControl::paintEvent(QPaintEvent*)
{
    if (!isOpen())
        return;
    QPainter painter(this);
    // At a scale above 1 the clip's pixels are drawn smoothly, not as blocks.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPoint origin;
    if (m_styles & Style::Center)
        origin = QPoint((width() - m_frameSize.width()) / 2, (height() - m_frameSize.height()) / 2);
    painter.drawImage(origin, m_frames[size_t(m_frame)]);
}

} // namespace bw
