#include "frmAbout.h"

#include "Fonts.h"
#include "Twips.h"
#include "platform/Prompter.h"
#include "widgets/Control.h"
#include "widgets/FitText.h"
#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <initializer_list>

namespace bw {

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& text, int left, int top)
{
    QLabel* l = control<QLabel>(parent, name);
    l->setText(text);
    l->move(twipsToPixels(left), twipsToPixels(top));
    l->adjustSize();
    return l;
}

QPixmap questionDisc(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1e, 0x8c, 0x3a));
    p.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    QFont font = QGuiApplication::font();
    font.setBold(true);
    font.setPixelSize(std::max(6, size * 3 / 4));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("?"));
    return pixmap;
}
} // namespace

QIcon aboutIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(questionDisc(size));
    return icon;
}

frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(applicationTitle());
    setWindowIcon(aboutIcon());
    setModal(true);
    setFixedSize(twipsToPixels(4170), twipsToPixels(3015));
    setFont(designFont(QStringLiteral("MS Sans Serif"), 8.25));

    lblTitle = label(this, "lblTitle", QString(), 375, 75);
    lblTitle->setFont(designFont(QStringLiteral("Arial"), 9.75, true));

    Image1 = control<QLabel>(this, "Image1");
    Image1->setScaledContents(true);
    Image1->setPixmap(questionDisc(32));
    Image1->setGeometry(twipsRect(3300, 225, 480, 480));

    Label2 = label(this, "Label2", QStringLiteral("Written by the Blurbwise developers."), 150, 525);
    Label3
        = label(this, "Label3", QStringLiteral("Special thanks to my family for their support and advice."), 150, 900);
    for (QLabel* line : {Label2, Label3})
        fitLabelText(line, QSize(width() - twipsToPixels(2 * 150), line->height()));

    auto* rule = control<QFrame>(this, "Line1");
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color: black; background: black;"));
    rule->setGeometry(twipsToPixels(300), twipsToPixels(1200), twipsToPixels(3870 - 300), 1);
    Line1 = rule;

    Label1 = control<QLabel>(this, "Label1");
    Label1->setText(QStringLiteral(
        "A simple program for creating and viewing descriptions for files and folders on your computer. This can all "
        "be done without opening up a hard-to-use program. Just right-click, then click \"Description\" to create. "
        "Do that again to view."));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->move(twipsToPixels(260), twipsToPixels(1350));
    const QSize aboutRoom(twipsToPixels(3705), twipsToPixels(2475 - 1350 - 60));
    fitLabelText(Label1, aboutRoom);

    cmdOK = control<QPushButton>(this, "cmdOK");
    cmdOK->setText(QStringLiteral("OK"));
    cmdOK->setGeometry(twipsRect(1050, 2475, 1965, 465));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);

    // The body reads as one: every line and the button take the smallest type that any of the
    // lines needed to fit, and only the title stands out.
    QFont body = font();
    for (const QLabel* line : {Label1, Label2, Label3})
        body.setPointSizeF(std::min(body.pointSizeF(), line->font().pointSizeF()));
    for (QWidget* part : std::initializer_list<QWidget*>{Label1, Label2, Label3, cmdOK})
        part->setFont(body);
    Label2->adjustSize();
    Label3->adjustSize();
    Label1->resize(aboutRoom.width(), Label1->heightForWidth(aboutRoom.width()));

    Form_Load();
    // Centred on the browser it was opened from.
    placeWindow(this, QApplication::activeWindow());
}

void frmAbout::Form_Load()
{
    lblTitle->setText(applicationTitle() + QLatin1Char(' ') + QString::number(BLURBWISE_VERSION_MAJOR)
        + QLatin1Char('.') + QString::number(BLURBWISE_VERSION_MINOR));
    lblTitle->adjustSize();
}

void frmAbout::cmdOK_Click()
{
    accept();
}

} // namespace bw
