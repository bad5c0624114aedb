#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace bw {

class AnimateControl;

// Shows a silent clip in a window through an animation control that it creates when first
// needed: properties hold the settings, AniPlay and AniStop drive the clip. Changing a setting
// that the control is created with (a style or the parent) destroys the control and creates a
// new one. Window thread only. It shows no message; AniPlay and Move throw AppError when an
// argument cannot be converted to a 32-bit integer.
class CAnimate {
public:
    CAnimate();
    ~CAnimate();
    CAnimate(const CAnimate&) = delete;
    CAnimate& operator=(const CAnimate&) = delete;

    // The control's address, 0 while there is none (a parent that is destroyed takes its
    // control with it).
    quintptr hwnd() const;
    AnimateControl* control() const { return m_hwnd; }

    void setAutoPlay(bool NewVal);
    bool AutoPlay() const { return m_autoPlay; }
    void setCenter(bool NewVal);
    bool Center() const { return m_center; }
    void setFileName(const QString& NewVal);
    QString FileName() const { return m_fileName; }
    void setResourceID(qint32 NewVal);
    qint32 ResourceID() const { return m_resourceId; }
    void setParent(QWidget* NewVal);
    QWidget* Parent() const { return m_parent; }
    void setTransparent(bool NewVal);
    bool Transparent() const { return m_transparent; }
    void setHeight(qint32 NewVal);
    qint32 Height() const { return m_height; }
    qint32 Left() const { return m_left; }
    void setLeft(qint32 NewVal);
    void setTop(qint32 NewVal);
    qint32 Top() const { return m_top; }
    void setWidth(qint32 NewVal);
    qint32 Width() const { return m_width; }
    void setVisible(bool NewVal);
    bool Visible() const { return m_visible; }
    // The clip opened playing, or the last play succeeded, and no stop has succeeded since.
    bool Playing() const { return m_playing; }

    // Omitted: Repeat -1 (without end), Frames the whole clip. Frames holds the first frame in
    // its low 16 bits and the last in its high 16 bits (0xFFFF: the clip's last).
    void AniPlay(std::optional<double> Repeat = std::nullopt, std::optional<double> Frames = std::nullopt);
    void AniStop();
    // Stores every argument given, rounded to a whole number (a half to the even one), and
    // places the control there; omitted ones keep their values.
    void Move(std::optional<double> Left = std::nullopt, std::optional<double> Top = std::nullopt,
        std::optional<double> Width = std::nullopt, std::optional<double> Height = std::nullopt);

private:
    void CreateAniWindow();
    void OpenAniClip();
    void DestroyAniWindow();

    QPointer<AnimateControl> m_hwnd;
    QPointer<QWidget> m_parent;
    bool m_autoPlay = true;
    bool m_center = true;
    bool m_transparent = true;
    bool m_visible = true;
    bool m_playing = false;
    qint32 m_resourceId = 0;
    QString m_fileName;
    qint32 m_left = 0;
    qint32 m_top = 0;
    qint32 m_width = 0;
    qint32 m_height = 0;
};

} // namespace bw
