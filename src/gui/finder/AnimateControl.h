#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

namespace bw {

// The animation window: a child widget that plays a silent clip (a RIFF AVI file with one 8-bit
// video stream, RLE8 or uncompressed) on a timer at the clip's own rate. Its styles are fixed
// when it is created, as a window's are; CAnimate re-creates it to change them. Window thread only.
class AnimateControl : public QWidget {
    Q_OBJECT
public:
    enum class Style {
        Center = 0x0001, // the frame is centred in the control; without it the control takes the frame's size on open
        Transparent = 0x0002, // the colour of the clip's first pixel shows the parent's background
        AutoPlay = 0x0004, // a clip loops from its first frame as soon as it opens
    };
    Q_DECLARE_FLAGS(Styles, Style)

    // The number that stands for the clip's last frame in play().
    static constexpr int LastFrame = 0xFFFF;

    AnimateControl(Styles styles, QWidget* parent);

    Styles styles() const { return m_styles; }

    // Open the program's clip ":/avi/<id>", or a clip file. Either first closes the clip that was
    // open; false when the new one cannot be read (lastError() says why), leaving none open.
    bool openResource(int id);
    bool openFile(const QString& path);
    void closeClip();
    QString lastError() const { return m_lastError; }

    // Shows frame `from` at once, then plays on through frame `to` (LastFrame: the last) `repeat`
    // times, -1 without end, and returns at once; `from` equal to `to`, or no repeat, only shows
    // that frame. False, changing nothing, when no clip is open or the range lies outside the clip.
    bool play(int repeat, int from, int to);
    // Stops on the frame shown. False when no clip is open.
    bool stop();

    bool isOpen() const { return !m_frames.empty(); }
    bool isPlaying() const { return m_timer.isActive(); }
    int frameCount() const { return int(m_frames.size()); }
    int currentFrame() const { return m_frame; }
    QSize frameSize() const { return m_frameSize; }
    int frameIntervalMs() const { return m_timer.interval(); }

    // What the frame timer does at each timeout. Public so that a test can step a clip frame by
    // frame instead of waiting for the clock; it does nothing while the clip is not playing.
    void advanceFrame();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool openClip(const QString& path);

    const Styles m_styles;
    std::vector<QImage> m_frames;
    QSize m_frameSize;
    int m_frame = 0;
    int m_from = 0;
    int m_to = 0;
    std::optional<quint32> m_repeatsLeft; // none: without end
    QTimer m_timer;
    QString m_lastError;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AnimateControl::Styles)

} // namespace bw
