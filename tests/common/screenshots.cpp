/*
 * Draws made-up screenshots with known words, against which text recognition can be scored.
 * screenshotCases builds the list by calling a drawing function per layout; most of these start
 * from blank, pick text with fittingLines and lay it on with paintText, which records the words
 * with their boxes and line numbers, while page gets its words from drawTextPage. Seeds are fixed,
 * so a case keeps its text from run to run. The order of the paintText calls is the order of the
 * words in a case. saveScreenshot writes a case as a PNG.
 */
#include "common/screenshots.h"

#include <QFontMetrics>
#include <QPainter>

#include <random>

namespace testsupport {

namespace {

// Words of menus, settings pages, mail and chat, in the case they appear in.
const QStringList& uiWords()
{
    // Split at the first call and kept. The seeded picks go by position, so adding, removing or
    // moving a word changes the text of the cases.
    static const QStringList words = QStringLiteral(
        "Settings Account Privacy notifications Download Open recent files Search messages "
        "Display brightness Keyboard shortcuts update available Restart now later Cancel Save "
        "changes Delete folder Share link Copy Paste Undo Print preview Export options Help "
        "About version Network Wireless Bluetooth Sound volume Battery power saving mode "
        "Calendar events today tomorrow Reminder Contacts Photos Music Videos Documents "
        "Desktop Downloads Storage used free Language region Theme dark light Sign out "
        "Welcome back your password was changed Send feedback Report problem profile picture "
        "Select all items from the list below Connected devices meeting starts in minutes "
        "Join call Reply forward archive Mark as read unread Move to project team shared "
        "drive with everyone Last edited by Anna yesterday Show more details hide General "
        "Advanced Appearance Font size Window layout Close tab New message Thanks for the quick "
        "reply see you on Monday lunch sounds good")
        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words;
}

struct Theme
{
    // Goes into the case names, and singlePanel picks the chat layout by it.
    QString name;
    QColor background;
    QColor ink;
};

// Light, dark and coloured themes of single-panel screenshots. The chat
// theme draws message bubbles on its background.
const QList<Theme>& themes()
{
    // Used by position as well as by name: chatPanel takes entry 4, and the tiny and large cases
    // refer to entries by number, so new themes belong at the end.
    static const QList<Theme> list = {
        {QStringLiteral("black_on_white"), QColor(QRgb(0xffffff)), QColor(QRgb(0x000000))},
        {QStringLiteral("grey_on_white"), QColor(QRgb(0xffffff)), QColor(QRgb(0x666666))},
        {QStringLiteral("light_on_dark"), QColor(QRgb(0x1e1e1e)), QColor(QRgb(0xd4d4d4))},
        {QStringLiteral("white_on_blue"), QColor(QRgb(0x1a5fb4)), QColor(QRgb(0xffffff))},
        {QStringLiteral("chat"), QColor(QRgb(0xefeae2)), QColor(QRgb(0x111b21))},
        {QStringLiteral("dark_cyan"), QColor(QRgb(0x00474f)), QColor(QRgb(0xb2ebf2))},
    };
    return list;
}

const QStringList& faces()
{
    // Seven faces against the six sizes of the small cases, so the face at a given size changes
    // from one theme to the next.
    static const QStringList list = {
        QStringLiteral("DejaVu Sans"),      QStringLiteral("Liberation Sans"),
        QStringLiteral("Carlito"),          QStringLiteral("Liberation Serif"),
        QStringLiteral("DejaVu Serif"),     QStringLiteral("DejaVu Sans Mono"),
        QStringLiteral("Liberation Mono"),
    };
    return list;
}

QString slug(const QString& family)
{
    // For case names: "DejaVu Sans Mono" becomes dejavusansmono.
    return family.toLower().remove(QLatin1Char(' '));
}

QFont boldFont(const QString& family, int pixelSize)
{
    QFont font = testFont(family, pixelSize);
    font.setBold(true);
    return font;
}

// A bitmap-like face: no antialiasing, so that a 1-bit copy keeps every
// pixel, as on an X terminal.
QFont terminalFont(int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// Draws lines of text on a panel of shot: fills rect with background and
// draws the lines from (margin, margin) inside it. The words join shot's
// words with their boxes in picture pixels; lines number on from the last.
void paintText(Screenshot& shot, const QRect& rect, const QColor& background,
               const QStringList& lines, const QFont& font, const QColor& ink, int margin,
               double spacing)
{
    QList<DrawnWord> words;
    const QImage text = drawTextPicture(lines, font, &words, background, ink, margin, spacing,
                                        rect.size());
    QPainter painter(&shot.image);
    // Cut to the panel: a text picture larger than rect would otherwise paint over its neighbours.
    painter.drawImage(rect.topLeft(), text, QRect(QPoint(0, 0), rect.size()));
    const int firstLine = shot.words.isEmpty() ? 0 : shot.words.last().line + 1;
    for (DrawnWord w : qAsConst(words)) {
        w.box.translate(rect.topLeft());
        w.line += firstLine;
        // A case whose text runs out of its panel would score words nobody
        // can see: a drawing mistake, caught while writing the case.
        if (!rect.contains(w.box))
            qFatal("screenshot %s: \"%s\" lies outside its panel", qPrintable(shot.name),
                   qPrintable(w.text));
        shot.words.append(w);
    }
}

// The height of lines of font at spacing, as drawTextPicture lays them.
int lineHeight(const QFont& font, double spacing)
{
    // Cut to whole pixels per line, so heights must be added up from this value: a font height of
    // 15 at 1.5 gives 22, and four lines take 88, not 90.
    return int(QFontMetrics(font).height() * spacing);
}

Screenshot blank(const QString& name, ScreenshotKind kind, int pixelSize, const QSize& size,
                 const QColor& background)
{
    Screenshot shot;
    shot.name = name;
    shot.kind = kind;
    shot.pixelSize = pixelSize;
    shot.image = QImage(size, QImage::Format_RGB32);
    shot.image.fill(background);
    // The whole picture counts as the first panel; layouts with inner panels append theirs or
    // replace the list.
    shot.panels.append(QRect(QPoint(0, 0), size));
    return shot;
}

// Message bubbles, alternately from the other side (white, left) and from
// the user (green, right), on the chat background.
Screenshot chatPanel(const QString& name, ScreenshotKind kind, const QFont& font, unsigned seed)
{
    const Theme& theme = themes().at(4);
    const int width = 460;
    const int padding = 8;
    const int gap = 8;
    const int lh = lineHeight(font, 1.4);
    // Six lines, the sum of bubbleLines below; with fewer, the last bubbles would be short of
    // text.
    const QStringList lines = fittingLines(seed, uiWords(), font, 300, 6);
    // Bubbles of one or two lines: 1, 2, 1, 2.
    const QList<int> bubbleLines = {1, 2, 1, 2};
    // A gap above the first bubble and one below each, with padding above and below the text: 6
    // lines in 4 bubbles make 8 + 6 * lh + 4 * 24 pixels.
    int height = gap;
    for (int n : bubbleLines)
        height += n * lh + 2 * padding + gap;
    Screenshot shot = blank(name, kind, font.pixelSize(), QSize(width, height), theme.background);
    int y = gap;
    int next = 0;
    for (int i = 0; i < bubbleLines.size(); ++i) {
        const QStringList text = lines.mid(next, bubbleLines.at(i));
        next += bubbleLines.at(i);
        const QFontMetrics metrics(font);
        int textWidth = 0;
        for (const QString& line : text)
            textWidth = qMax(textWidth, metrics.horizontalAdvance(line));
        // A line is at most 300 pixels wide, so a bubble is at most 300 + 16 + 4 = 320 and fits
        // the 460 pixels with a gap on either side. The 4 leave room for ink past the last pen
        // position.
        const QSize size(textWidth + 2 * padding + 4, bubbleLines.at(i) * lh + 2 * padding);
        const bool mine = i % 2 == 1;
        // The user's bubbles end a gap before the right edge: one 320 wide starts at 460 - 8 - 320
        // = 132.
        const QRect bubble(QPoint(mine ? width - gap - size.width() : gap, y), size);
        paintText(shot, bubble, mine ? QColor(QRgb(0xd9fdd3)) : QColor(QRgb(0xffffff)), text, font,
                  theme.ink, padding, 1.4);
        shot.panels.append(bubble);
        y += size.height() + gap;
    }
    return shot;
}

// One panel of UI text: four lines as wide as a settings pane.
Screenshot singlePanel(const QString& name, ScreenshotKind kind, const Theme& theme,
                       const QFont& font, unsigned seed, int width, int lineCount)
{
    // The chat layout has its own width and line count, so those passed in are not used for it.
    if (theme.name == QLatin1String("chat"))
        return chatPanel(name, kind, font, seed);
    // Grows with the font above 12 pixels: a 36 px face in a panel 1080 wide has a margin of 36,
    // which leaves 1008 for text.
    const int margin = qMax(12, font.pixelSize());
    const double spacing = 1.5;
    const QStringList lines = fittingLines(seed, uiWords(), font, width - 2 * margin, lineCount);
    // The height follows from the same margin, spacing and line count that the text is laid with,
    // so that the lines fit the panel.
    const QSize size(width, 2 * margin + lineCount * lineHeight(font, spacing));
    Screenshot shot = blank(name, kind, font.pixelSize(), size, theme.background);
    paintText(shot, shot.panels.first(), theme.background, lines, font, theme.ink, margin, spacing);
    return shot;
}

// A heading, body text and a caption in one panel.
Screenshot mixedSizes(const QString& name, const QColor& background, const QColor& heading,
                      const QColor& body, const QColor& caption, unsigned seed)
{
    const int width = 560;
    const int margin = 16;
    const QFont headingFont = boldFont(QStringLiteral("DejaVu Sans"), 20);
    const QFont bodyFont = testFont(QStringLiteral("Liberation Sans"), 13);
    const QFont captionFont = testFont(QStringLiteral("DejaVu Sans"), 10);
    // Each part keeps a small margin of its own: ink may reach past the pen
    // position and the line height by a pixel.
    const int pad = 3;
    // Takes the same spacing as the paintText call for this part; the two must change together,
    // here and for the body and caption.
    const int headingHeight = lineHeight(headingFont, 1.3) + 2 * pad;
    const int bodyHeight = 4 * lineHeight(bodyFont, 1.5) + 2 * pad;
    const int captionHeight = 2 * lineHeight(captionFont, 1.5) + 2 * pad;
    // The recorded size is the body's, 13, although the heading and caption differ. The four
    // margins lie above, between and below the three parts.
    Screenshot shot = blank(name, ScreenshotKind::Small, 13,
                            QSize(width, headingHeight + bodyHeight + captionHeight + 4 * margin),
                            background);
    const int inner = width - 2 * margin;
    const int textWidth = inner - 2 * pad;
    int y = margin;
    paintText(shot, QRect(margin, y, inner, headingHeight), background,
              fittingLines(seed, uiWords(), headingFont, textWidth, 1), headingFont, heading, pad,
              1.3);
    y += headingHeight + margin;
    // Its own seed, so the body does not begin with the heading's words. The caller must therefore
    // leave seed + 1 and seed + 2 unused.
    paintText(shot, QRect(margin, y, inner, bodyHeight), background,
              fittingLines(seed + 1, uiWords(), bodyFont, textWidth, 4), bodyFont, body, pad, 1.5);
    y += bodyHeight + margin;
    paintText(shot, QRect(margin, y, inner, captionHeight), background,
              fittingLines(seed + 2, uiWords(), captionFont, textWidth, 2), captionFont, caption,
              pad, 1.5);
    return shot;
}

// A light window of 13 px text on a dark desktop, with a row of desktop
// labels above it and below it.
Screenshot windowOnDarkDesktop()
{
    const QColor desktop(0x2b303b);
    const QColor labels(0xe5e9f0);
    Screenshot shot = blank(QStringLiteral("composite_window_on_dark"), ScreenshotKind::Composite,
                            13, QSize(900, 600), desktop);
    const QFont labelFont = testFont(QStringLiteral("DejaVu Sans"), 12);
    // The strips are painted from top to bottom, so the words join in reading order: labels,
    // title, body, labels.
    paintText(shot, QRect(0, 0, 900, 40), desktop,
              {QStringLiteral("Activities Files Calendar Tuesday morning")}, labelFont, labels, 12,
              1.0);

    // Reaches down to y = 490, clear of the lower labels, which start at 530. Appended after the
    // whole picture, so the desktop is panel 0 and the window panel 1.
    const QRect window(150, 70, 600, 420);
    shot.panels.append(window);
    const QFont titleFont = boldFont(QStringLiteral("DejaVu Sans"), 13);
    paintText(shot, QRect(window.topLeft(), QSize(window.width(), 32)), QColor(QRgb(0xdcdcdc)),
              {QStringLiteral("Meeting notes for the team")}, titleFont, QColor(QRgb(0x202020)), 9, 1.0);
    const QFont body = testFont(QStringLiteral("DejaVu Sans"), 13);
    const QRect bodyRect(window.left(), window.top() + 32, window.width(), window.height() - 32);
    // Text is fitted to the panel less twice the margin of 20. The seed is a constant, so this
    // text does not change when cases are added to the list.
    paintText(shot, bodyRect, QColor(QRgb(0xffffff)),
              fittingLines(101, uiWords(), body, bodyRect.width() - 40, 5), body, QColor(QRgb(0x1e1e1e)),
              20, 1.6);

    paintText(shot, QRect(0, 530, 900, 50), desktop, {QStringLiteral("Home folder Trash")},
              labelFont, labels, 16, 1.0);
    return shot;
}

// A dark sidebar of menu entries beside a light page of 13 px text.
Screenshot sidebarBesideLightPage()
{
    Screenshot shot = blank(QStringLiteral("composite_sidebar_page"), ScreenshotKind::Composite,
                            13, QSize(1000, 560), QColor(QRgb(0xffffff)));
    const QRect sidebar(0, 0, 220, 560);
    const QRect page(220, 0, 780, 560);
    // Replaces the whole-picture panel from blank, since these two cover the picture without
    // overlap.
    shot.panels = {sidebar, page};
    const QFont entries = testFont(QStringLiteral("DejaVu Sans"), 13);
    // The whole sidebar comes before the page, so the words run down one column and then the
    // other, not across rows.
    paintText(shot, sidebar, QColor(QRgb(0x252526)),
              {QStringLiteral("Inbox"), QStringLiteral("Starred"), QStringLiteral("Sent mail"),
               QStringLiteral("Drafts"), QStringLiteral("Archive"), QStringLiteral("Contacts"),
               QStringLiteral("Calendar"), QStringLiteral("Settings")},
              entries, QColor(QRgb(0xcccccc)), 18, 2.2);

    const QFont heading = boldFont(QStringLiteral("Liberation Sans"), 18);
    const QFont body = testFont(QStringLiteral("Liberation Sans"), 13);
    const int margin = 28;
    paintText(shot, QRect(page.left(), 0, page.width(), 70), QColor(QRgb(0xffffff)),
              {QStringLiteral("Weekly project update")}, heading, QColor(QRgb(0x111111)), margin, 1.0);
    paintText(shot, QRect(page.left(), 70, page.width(), page.height() - 70), QColor(QRgb(0xffffff)),
              fittingLines(202, uiWords(), body, page.width() - 2 * margin, 7), body,
              QColor(QRgb(0x222222)), margin, 1.6);
    return shot;
}

// A light page with a dark code panel between its paragraphs.
Screenshot codePanelInLightPage()
{
    Screenshot shot = blank(QStringLiteral("composite_code_panel"), ScreenshotKind::Composite, 13,
                            QSize(900, 600), QColor(QRgb(0xffffff)));
    const QFont text = testFont(QStringLiteral("Liberation Serif"), 15);
    const int margin = 40;
    // Fitted for a margin of 40 but drawn at 30, so at least 900 - 30 - 820 = 50 pixels stay free
    // at the right.
    paintText(shot, QRect(0, 0, 900, 140), QColor(QRgb(0xffffff)),
              fittingLines(303, uiWords(), text, 900 - 2 * margin, 3), text, QColor(QRgb(0x1a1a1a)),
              margin - 10, 1.6);

    // Spans y = 150 to 380 between the paragraphs, whose strips end at 140 and begin again at 390.
    const QRect code(margin, 150, 900 - 2 * margin, 230);
    shot.panels.append(code);
    const QFont mono = testFont(QStringLiteral("DejaVu Sans Mono"), 13);
    // Written out line by line, not fitted, so a longer line or a larger face must still fit in
    // 820 pixels or paintText stops the program.
    paintText(shot, code, QColor(QRgb(0x1e1e1e)),
              {QStringLiteral("def total(items):"), QStringLiteral("    result = 0"),
               QStringLiteral("    for item in items:"),
               QStringLiteral("        result += item.price"),
               QStringLiteral("    print(result)"), QStringLiteral("    return result")},
              mono, QColor(QRgb(0xd4d4d4)), 20, 1.7);

    paintText(shot, QRect(0, 390, 900, 210), QColor(QRgb(0xffffff)),
              fittingLines(304, uiWords(), text, 900 - 2 * margin, 4), text, QColor(QRgb(0x1a1a1a)),
              margin - 10, 1.6);
    return shot;
}

QStringList terminalLines()
{
    // Shared by the three terminal cases, so they differ in rendering and not in text. The lines
    // are not fitted: the narrowest window is 640 pixels wide and must hold the longest one.
    return {QStringLiteral("$ cat notes"),
            QStringLiteral("meeting moved to thursday morning at the office"),
            QStringLiteral("bring the printed report and the new charts"),
            QStringLiteral("call the bank about the account balance"),
            QStringLiteral("order fresh coffee for the kitchen"),
            QStringLiteral("$ ls documents"),
            QStringLiteral("budget letters photos invoices travel"),
            QStringLiteral("$ date"),
            QStringLiteral("Tuesday March twelve")};
}

// A white terminal window of a bitmap-like monospace face on a black root
// window, as X draws an xterm.
Screenshot terminalOnBlack(bool oneBit)
{
    Screenshot shot = blank(oneBit ? QStringLiteral("composite_terminal_on_black_1bit")
                                   : QStringLiteral("composite_terminal_on_black"),
                            ScreenshotKind::Composite, 10, QSize(800, 480), QColor(QRgb(0x000000)));
    // Just marks the case: the picture drawn here is the same either way, and saveScreenshot makes
    // the 1-bit copy.
    shot.oneBit = oneBit;
    const QRect window(48, 40, 640, 360);
    shot.panels.append(window);
    // terminalFont and not testFont, because grey edge pixels would be forced to black or white in
    // the 1-bit copy.
    paintText(shot, window, QColor(QRgb(0xffffff)), terminalLines(), terminalFont(10), QColor(QRgb(0x000000)),
              4, 1.1);
    return shot;
}

// A dark terminal of a TrueType monospace face on a light desktop.
Screenshot darkTerminalOnLightDesktop()
{
    Screenshot shot = blank(QStringLiteral("composite_dark_terminal"), ScreenshotKind::Composite, 13,
                            QSize(900, 520), QColor(QRgb(0xd6d6d6)));
    const QRect window(60, 50, 760, 400);
    shot.panels.append(window);
    paintText(shot, window, QColor(QRgb(0x300a24)), terminalLines(),
              testFont(QStringLiteral("Liberation Mono"), 13), QColor(QRgb(0xeeeeec)), 12, 1.5);
    return shot;
}

Screenshot page(const QString& name, int variant, const QSize& size)
{
    // Does not start from blank: drawTextPage makes the whole picture and fills in the words in
    // picture pixels, so no box needs moving.
    Screenshot shot;
    shot.name = name;
    shot.kind = ScreenshotKind::Page;
    shot.pixelSize = 20;
    shot.image = drawTextPage(variant, size, 20, 1.45, 30, &shot.words);
    shot.panels.append(QRect(QPoint(0, 0), size));
    return shot;
}

} // namespace

QString kindName(ScreenshotKind kind)
{
    switch (kind) {
    case ScreenshotKind::Tiny:
        return QStringLiteral("tiny_9px");
    case ScreenshotKind::Small:
        return QStringLiteral("small_10_16px");
    case ScreenshotKind::Large:
        return QStringLiteral("large_18_36px");
    case ScreenshotKind::Composite:
        return QStringLiteral("composite");
    case ScreenshotKind::Page:
        return QStringLiteral("page_20px");
    }
    return QString();
}

QStringList Screenshot::text() const
{
    QStringList list;
    // In the order of words, so an index here is an index there.
    for (const DrawnWord& w : words)
        list.append(w.text);
    return list;
}

QList<Screenshot> screenshotCases()
{
    QList<Screenshot> cases;
    // Counts on through the generated cases, so inserting one changes the text of those generated
    // after it.
    unsigned seed = 1;
    // Every theme at every UI size; the faces take turns, so that each theme
    // meets sans, serif and monospace faces.
    const QList<int> sizes = {10, 11, 12, 13, 14, 16};
    for (int t = 0; t < themes().size(); ++t) {
        for (int s = 0; s < sizes.size(); ++s) {
            // The index runs on through the list of seven: theme 0 takes faces 0 to 5 for its six
            // sizes, theme 1 takes 6, 0, 1, 2, 3, 4, and so on.
            const QString family = faces().at((t * sizes.size() + s) % faces().size());
            const Theme& theme = themes().at(t);
            // Gives names such as small_10px_black_on_white_dejavusans, by which screenshotCase
            // finds a case.
            cases.append(singlePanel(QStringLiteral("small_%1px_%2_%3")
                                         .arg(sizes.at(s))
                                         .arg(theme.name, slug(family)),
                                     ScreenshotKind::Small, theme, testFont(family, sizes.at(s)),
                                     seed++, 440, 4));
        }
    }
    cases.append(mixedSizes(QStringLiteral("small_mixed_sizes_light"), QColor(QRgb(0xffffff)),
                            QColor(QRgb(0x000000)), QColor(QRgb(0x202020)), QColor(QRgb(0x707070)), seed++));
    // Steps over the seeds mixedSizes used for body and caption: called with 37, it also takes 38
    // and 39, and the next case starts at 40.
    seed += 2;
    cases.append(mixedSizes(QStringLiteral("small_mixed_sizes_dark"), QColor(QRgb(0x202124)),
                            QColor(QRgb(0xe8eaed)), QColor(QRgb(0xbdc1c6)), QColor(QRgb(0x9aa0a6)), seed++));
    seed += 2;

    const QList<QPair<int, QString>> tiny = {{0, QStringLiteral("DejaVu Sans")},
                                             {1, QStringLiteral("Liberation Sans")},
                                             {2, QStringLiteral("DejaVu Sans")}};
    for (const auto& [t, family] : tiny) {
        const Theme& theme = themes().at(t);
        cases.append(singlePanel(QStringLiteral("tiny_9px_%1_%2").arg(theme.name, slug(family)),
                                 ScreenshotKind::Tiny, theme, testFont(family, 9), seed++, 440, 4));
    }

    const QList<std::tuple<int, int, QString>> large = {
        {18, 0, QStringLiteral("Liberation Sans")}, {20, 5, QStringLiteral("Liberation Mono")},
        {22, 2, QStringLiteral("DejaVu Sans")},     {24, 0, QStringLiteral("DejaVu Serif")},
        {28, 3, QStringLiteral("Carlito")},         {36, 1, QStringLiteral("Liberation Serif")},
    };
    for (const auto& [px, t, family] : large) {
        const Theme& theme = themes().at(t);
        // The width grows with the size, 540 at 18 px and 1080 at 36 px, so that lines hold a
        // similar number of words.
        cases.append(singlePanel(QStringLiteral("large_%1px_%2_%3").arg(px).arg(theme.name, slug(family)),
                                 ScreenshotKind::Large, theme, testFont(family, px), seed++,
                                 px * 30, 3));
    }

    cases.append(windowOnDarkDesktop());
    cases.append(sidebarBesideLightPage());
    cases.append(codePanelInLightPage());
    cases.append(terminalOnBlack(false));
    cases.append(terminalOnBlack(true));
    cases.append(darkTerminalOnLightDesktop());

    cases.append(page(QStringLiteral("page_1280x720"), 5, QSize(1280, 720)));
    // The same page as the end-to-end benchmark's full-HD picture.
    cases.append(page(QStringLiteral("page_fullhd_dense"), 1, QSize(1920, 1080)));
    return cases;
}

Screenshot screenshotCase(const QString& name)
{
    // Draws the whole list to find one case, so a caller that needs several should call
    // screenshotCases once. Names are taken as unique: the first match is returned, and an unknown
    // name gives a default-constructed Screenshot.
    const QList<Screenshot> cases = screenshotCases();
    for (const Screenshot& shot : cases) {
        if (shot.name == name)
            return shot;
    }
    return Screenshot();
}

bool saveScreenshot(const Screenshot& shot, const QString& path)
{
    if (!shot.oneBit)
        return shot.image.save(path, "PNG");
    // Black and white only: the conversion keeps every pixel of a face drawn
    // without antialiasing.
    return shot.image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither).save(path, "PNG");
}

QStringList fittingLines(unsigned seed, const QStringList& vocabulary, const QFont& font, int width,
                         int maxLines)
{
    // One generator for the whole text, so a seed fixes the picks. How the distribution maps its
    // numbers is left to the standard library, so another library may give other words. The
    // vocabulary must not be empty.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, vocabulary.size() - 1);
    const QFontMetrics metrics(font);
    QStringList lines;
    for (int i = 0; i < maxLines; ++i) {
        QString line;
        // Adds words until the next would pass width. That word is dropped, not carried over: at
        // width 100, a line of 80 that would grow to 115 stays at 80, and the next line starts
        // with a new pick.
        for (;;) {
            const QString next = line.isEmpty()
                                     ? vocabulary.at(pick(random))
                                     : line + QLatin1Char(' ') + vocabulary.at(pick(random));
            if (metrics.horizontalAdvance(next) > width)
                break;
            line = next;
        }
        // Appended even when empty, as when the first word is wider than width, so the result has
        // maxLines entries.
        lines.append(line);
    }
    return lines;
}

const QStringList& plainWords()
{
    // Lower case throughout, where uiWords mixes in capitals; the picks go by position here too.
    static const QStringList words = QStringLiteral(
        "the quick brown fox jumps over lazy dog while morning light falls across quiet "
        "river banks and small boats drift slowly past old stone houses where people "
        "gather each day to trade fresh bread cheese fruit and warm coffee under tall "
        "trees whose leaves turn golden every autumn season children play near water "
        "market report shows steady growth in local business with new orders arriving "
        "from distant cities travel plans include visits to museums gardens and famous "
        "bridges built long ago by skilled workers using simple tools careful notes "
        "record weather changes during spring summer winter months total amount due "
        "invoice number account balance payment received thank you for your order")
        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words;
}

QStringList fittingLines(int variant, const QFont& font, int width, int maxLines)
{
    // Spreads the variants over distant seeds: 1 gives 7936 and 5 gives 39612. The conversion to
    // unsigned makes a negative variant wrap instead of overflow.
    return fittingLines(unsigned(variant) * 7919u + 17u, plainWords(), font, width, maxLines);
}

QImage drawTextPage(int variant, const QSize& size, int pixelSize, double spacing, int margin,
                    QList<DrawnWord>* words, const QColor& background, const QColor& ink)
{
    const QFont font = testFont(QStringLiteral("Liberation Serif"), pixelSize);
    // Whole lines only: at a height of 720 with margins of 30, 660 pixels are left, and a line
    // height of 33 would give 20 lines.
    const int maxLines = (size.height() - 2 * margin) / lineHeight(font, spacing);
    const QStringList lines = fittingLines(variant, font, size.width() - 2 * margin, maxLines);
    const QImage image =
        drawTextPicture(lines, font, words, background, ink, margin, spacing, size);
    // Cut to exactly size, whatever size the drawn picture has.
    return image.copy(QRect(QPoint(0, 0), size));
}

} // namespace testsupport
