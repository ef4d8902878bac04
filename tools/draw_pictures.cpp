// Draws every built-in picture of the program in a flat style and writes them
// as PNG files to <out>/bitmap/<id>.png, plus the rcc list <qrc> that compiles
// them in as ":/res/bitmap/<id>". Run through tools/draw_pictures.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace {
void DefineWizardPictures();
void DefineTipPictures();
void DefineUpdatePictures();

const QColor kBlue(48, 160, 238);
const QColor kBlueLight(96, 184, 245);
const QColor kBlueDark(28, 124, 196);
const QColor kPopBand(214, 236, 252);
const QColor kPopGlyph(21, 131, 208);
const QColor kRed(224, 67, 67);
const QColor kRedDark(186, 44, 44);
const QColor kGreen(46, 170, 110);
const QColor kGreenLight(70, 190, 130);
const QColor kGreenDark(32, 140, 88);

using Painter = std::function<void(QPainter&, int w, int h)>;

struct Picture {
    int w, h;
    QColor background;
    Painter paint;
    const char* folder = "bitmap";  // "jpeg" for resources of type JPEG
};

std::map<int, Picture> g_pictures;

void Add(int id, int w, int h, QColor bg, Painter p) { g_pictures[id] = Picture{w, h, bg, std::move(p)}; }
void AddJpeg(int id, int w, int h, QColor bg, Painter p) {
    g_pictures[id] = Picture{w, h, bg, std::move(p), "jpeg"};
}

QPen Stroke(QColor c, double width) {
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Caption glyphs, centred in a w x h cell.
void Cross(QPainter& p, QRectF cell, QColor c, double size, double width) {
    const QPointF m = cell.center();
    p.setPen(Stroke(c, width));
    p.drawLine(m + QPointF(-size, -size), m + QPointF(size, size));
    p.drawLine(m + QPointF(-size, size), m + QPointF(size, -size));
}
void Dash(QPainter& p, QRectF cell, QColor c) {
    const QPointF m = cell.center();
    p.setPen(Stroke(c, 1.6));
    p.drawLine(m + QPointF(-5, 3), m + QPointF(5, 3));
}
void Square(QPainter& p, QRectF cell, QColor c) {
    const QPointF m = cell.center();
    p.setPen(Stroke(c, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(m.x() - 5, m.y() - 5, 10, 10));
}
void TwoSquares(QPainter& p, QRectF cell, QColor c) {
    const QPointF m = cell.center();
    p.setPen(Stroke(c, 1.3));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(m.x() - 3, m.y() - 6, 9, 9));
    p.drawRect(QRectF(m.x() - 6, m.y() - 3, 9, 9));
}
void Lines(QPainter& p, QRectF cell, QColor c) {
    const QPointF m = cell.center();
    p.setPen(Stroke(c, 1.6));
    for (int i = -1; i <= 1; ++i) p.drawLine(m + QPointF(-6, i * 4.5), m + QPointF(6, i * 4.5));
}
void Folder(QPainter& p, QRectF cell, QColor c) {
    const QPointF m = cell.center();
    QPainterPath path;
    path.moveTo(m + QPointF(-7, -5));
    path.lineTo(m + QPointF(-2, -5));
    path.lineTo(m + QPointF(0, -3));
    path.lineTo(m + QPointF(7, -3));
    path.lineTo(m + QPointF(7, 6));
    path.lineTo(m + QPointF(-7, 6));
    path.closeSubpath();
    p.setPen(Stroke(c, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// A caption button in four looks: normal, hover, pressed, disabled.
void CaptionSet(int firstId, QColor band, QColor glyph, QColor hoverBg, QColor pressBg, QColor hoverGlyph,
                std::function<void(QPainter&, QRectF, QColor)> draw) {
    const QColor looks[4][2] = {{band, glyph},
                                {hoverBg, hoverGlyph},
                                {pressBg, hoverGlyph},
                                {band, QColor(glyph.red(), glyph.green(), glyph.blue(), 110)}};
    for (int i = 0; i < 4; ++i) {
        const QColor bg = looks[i][0], fg = looks[i][1];
        Add(firstId + i, 30, 30, band, [=](QPainter& p, int w, int h) {
            p.fillRect(QRect(0, 0, w, h), bg);
            draw(p, QRectF(0, 0, w, h), fg);
        });
    }
}

// A flat rounded button face with a one-pixel border.
void ButtonFace(int id, int w, int h, QColor fill, QColor border) {
    Add(id, w, h, Qt::white, [=](QPainter& p, int, int) {
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
    });
}

void DefineAll() {
    // Pop-up caption close button: normal 550, hover 549, pressed and disabled 551.
    Add(550, 30, 30, kPopBand, [](QPainter& p, int w, int h) { Cross(p, QRectF(0, 0, w, h), kPopGlyph, 4.5, 1.6); });
    Add(549, 30, 30, kRed, [](QPainter& p, int w, int h) { Cross(p, QRectF(0, 0, w, h), Qt::white, 4.5, 1.6); });
    Add(551, 30, 30, kRedDark, [](QPainter& p, int w, int h) { Cross(p, QRectF(0, 0, w, h), Qt::white, 4.5, 1.6); });

    // Main caption: close, minimise, maximise, restore, menu, open scan result.
    const QColor white = Qt::white;
    CaptionSet(160, kBlue, white, kRed, kRedDark, white,
               [](QPainter& p, QRectF r, QColor c) { Cross(p, r, c, 4.5, 1.6); });
    CaptionSet(164, kBlue, white, kBlueLight, kBlueDark, white, Dash);
    CaptionSet(168, kBlue, white, kBlueLight, kBlueDark, white, Square);
    CaptionSet(172, kBlue, white, kBlueLight, kBlueDark, white, TwoSquares);
    CaptionSet(176, kBlue, white, kBlueLight, kBlueDark, white, Lines);
    CaptionSet(180, kBlue, white, kBlueLight, kBlueDark, white, Folder);

    // Push buttons, small 80 x 28 and large 110 x 40. Plain looks carry dark
    // text, large looks white text.
    ButtonFace(204, 80, 28, QColor(248, 249, 250), QColor(198, 204, 210));  // plain normal
    ButtonFace(203, 80, 28, QColor(232, 243, 253), kBlue);                   // plain hover
    ButtonFace(205, 80, 28, QColor(208, 230, 250), kBlueDark);               // plain pressed
    ButtonFace(202, 80, 28, QColor(242, 242, 242), QColor(222, 222, 222));  // disabled
    ButtonFace(200, 110, 40, kBlue, kBlue);
    ButtonFace(199, 110, 40, kBlueLight, kBlueLight);
    ButtonFace(201, 110, 40, kBlueDark, kBlueDark);
    ButtonFace(350, 80, 28, kBlue, kBlue);  // marker
    ButtonFace(385, 80, 28, QColor(240, 250, 245), kGreen);
    ButtonFace(384, 80, 28, QColor(224, 245, 234), kGreen);
    ButtonFace(386, 80, 28, QColor(204, 238, 220), kGreenDark);
    ButtonFace(383, 80, 28, QColor(242, 242, 242), QColor(222, 222, 222));
    ButtonFace(532, 110, 40, kGreen, kGreen);
    ButtonFace(531, 110, 40, kGreenLight, kGreenLight);
    ButtonFace(533, 110, 40, kGreenDark, kGreenDark);
    ButtonFace(530, 110, 40, QColor(200, 200, 200), QColor(200, 200, 200));

    // Check box, 13 x 13: unchecked 193, checked 195.
    Add(193, 13, 13, Qt::white, [](QPainter& p, int w, int h) {
        p.setPen(QPen(QColor(150, 160, 170), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 2, 2);
    });
    Add(195, 13, 13, Qt::white, [](QPainter& p, int w, int h) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(0, 0, w, h), 2, 2);
        p.setPen(Stroke(Qt::white, 1.8));
        p.drawPolyline(QPolygonF({QPointF(3, 6.5), QPointF(5.5, 9), QPointF(10, 3.5)}));
    });

    // Message box icon, 54 x 54: a blue disc with a white "i".
    Add(361, 54, 54, Qt::white, [](QPainter& p, int w, int h) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(3, 3, w - 6, h - 6));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(w / 2.0 - 3.5, 13, 7, 7));
        p.drawRoundedRect(QRectF(w / 2.0 - 3, 23, 6, 18), 2, 2);
    });

    // About banner, 522 x 84: the name on a blue band with a small mark.
    Add(320, 522, 84, kBlue, [](QPainter& p, int w, int h) {
        QLinearGradient band(0, 0, w, 0);
        band.setColorAt(0, kBlueDark);
        band.setColorAt(1, kBlue);
        p.fillRect(QRect(0, 0, w, h), band);
        // The mark: a disc with a rising arrow, "files coming back".
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 235));
        p.drawEllipse(QRectF(24, 16, 52, 52));
        p.setPen(Stroke(kBlueDark, 4));
        p.drawLine(QPointF(50, 56), QPointF(50, 30));
        p.drawPolyline(QPolygonF({QPointF(40, 39), QPointF(50, 28), QPointF(60, 39)}));
        QFont title("DejaVu Sans");
        title.setPixelSize(30);
        title.setWeight(QFont::DemiBold);
        p.setFont(title);
        p.setPen(Qt::white);
        p.drawText(QRectF(96, 12, w - 110, 40), Qt::AlignLeft | Qt::AlignVCenter, "Quarvelton");
        QFont sub("DejaVu Sans");
        sub.setPixelSize(14);
        p.setFont(sub);
        p.setPen(QColor(225, 240, 252));
        p.drawText(QRectF(98, 48, w - 110, 24), Qt::AlignLeft | Qt::AlignVCenter, "Data Recovery");
    });

    // Close button strip of the warning bar: four 18 x 18 cells.
    Add(492, 72, 18, QColor(244, 244, 244), [](QPainter& p, int, int h) {
        const QColor bg[4] = {QColor(244, 244, 244), kRed, kRedDark, QColor(244, 244, 244)};
        const QColor fg[4] = {QColor(110, 110, 110), Qt::white, Qt::white, QColor(200, 200, 200)};
        for (int i = 0; i < 4; ++i) {
            p.fillRect(QRect(i * 18, 0, 18, h), bg[i]);
            Cross(p, QRectF(i * 18, 0, 18, h), fg[i], 3.5, 1.5);
        }
    });

    // Page footers, drawn across the full width with white transparent: a thin
    // accent rule along the bottom (blue beside the list, grey beside a preview).
    Add(525, 900, 50, Qt::white, [](QPainter& p, int w, int h) { p.fillRect(QRect(0, h - 3, w, 3), kBlue); });
    Add(541, 900, 50, Qt::white,
        [](QPainter& p, int w, int h) { p.fillRect(QRect(0, h - 3, w, 3), QColor(190, 196, 204)); });

    DefineWizardPictures();
    DefineTipPictures();
    DefineUpdatePictures();
}

}  // namespace

// The wizard pages' pictures, in a file of their own.
#include "draw_wizard_pictures.inc"
// The tip and warning dialogs' pictures.
#include "draw_tip_pictures.inc"
// The update check's pictures.
#include "draw_update_pictures.inc"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: draw_pictures <picture folder> <qrc file>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out + "/bitmap");
    QDir().mkpath(out + "/jpeg");
    DefineAll();
    QFile qrc(QString::fromLocal8Bit(argv[2]));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    QTextStream list(&qrc);
    const QString relative = QFileInfo(qrc).absoluteDir().relativeFilePath(QFileInfo(out).absoluteFilePath());
    list << "<!DOCTYPE RCC>\n<!-- Written by tools/draw_pictures. -->\n<RCC version=\"1.0\">\n"
         << "  <qresource prefix=\"/res\">\n";
    for (const auto& [id, pic] : g_pictures) {
        QImage image(pic.w, pic.h, QImage::Format_RGB32);
        image.fill(pic.background);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            pic.paint(p, pic.w, pic.h);
        }
        const bool jpeg = QString(pic.folder) == "jpeg";
        const QString name = QString("%1/%2.%3").arg(pic.folder).arg(id).arg(jpeg ? "jpg" : "png");
        if (!image.save(out + "/" + name, jpeg ? "JPEG" : "PNG", jpeg ? 95 : -1)) return 1;
        list << "    <file alias=\"" << pic.folder << "/" << id << "\">" << relative << "/" << name << "</file>\n";
    }
    list << "  </qresource>\n</RCC>\n";
    return 0;
}
