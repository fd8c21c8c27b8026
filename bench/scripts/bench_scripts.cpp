// Text in the scripts users read: pictures of known text in Chinese
// (simplified and traditional), Japanese, Korean, Russian, Greek, Arabic,
// Hebrew and Hindi, and lines mixing Latin with Chinese and with Arabic,
// each drawn whole in its own direction with a face that has its letters
// (Noto, DejaVu) and read by the real Tesseract in its language.
//
//   bench_scripts [--only NAME[,NAME]] [--details] [--misses] [--gaps] [--keep DIR]
//
// Per case, for the layer's full text and for bare Tesseract's own text
// output (tesseract PICTURE stdout -l LANG --psm 3, OMP_THREAD_LIMIT=1):
//   scripts_<case>_chars_{module,bare}: character accuracy, 1 - (edit
//     distance between the read and the drawn text, white space left out) /
//     (drawn characters), at least 0;
//   scripts_<case>_spaces_{spurious,missing}_{module,bare}: spaces put where
//     the picture has none and left out where it has one, counted on the
//     lines whose characters were read as drawn (the number of such lines
//     is beside them);
// and, on the lines the layer read exactly as drawn, the share of drags
// from inside one character to inside a later one of the same line
// (every character once where a drag starts and once where one ends) that
// copy exactly the characters under them, in reading order:
// scripts_<case>_cut_exact, and scripts_cut_exact_{ltr,rtl} over the
// left-to-right (Russian, Greek) and right-to-left (Arabic, Hebrew) cases;
// the same for drags from inside one line to inside the next
// (scripts_<case>_cut_down_exact, scripts_cut_down_exact_{ltr,rtl}).
// --details prints each case's texts; --misses every wrong cut; --gaps, for
// every pair of neighbouring words where a space-less script meets Latin or
// a number (the pairs the gap between the boxes decides), the gap in line
// heights and whether the picture has a space there, and a tally of how
// kSpacedGap and other thresholds would decide them.
#include "benchsupport.h"
#include "samples.h"
#include "session.h"
#include "wordscore.h"

#include "common/testsupport.h"
#include "geometry/scripts.h"
#include "model/ocrlevel.h"
#include "model/ocrresultnode.h"
#include "pipeline/ocrlogic.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <random>

using namespace lumaread;

namespace {

struct Case
{
    QString name;
    QString languages; // for Tesseract's -l
    QString family;
    QStringList lines;
    enum Cuts { NoCuts, LeftToRight, RightToLeft, Information } cuts;
};

const QList<Case>& cases()
{
    static const QList<Case> all = {
        {"chi_sim", "chi_sim", "Noto Sans CJK SC",
         {"今天天气很好，我们去公园散步吧。", "这个程序可以识别图片中的文字。",
          "请把文件保存到桌面上的新文件夹里。", "会议将在下午三点开始，请准时参加。"},
         Case::Information},
        {"chi_tra", "chi_tra", "Noto Sans CJK TC",
         {"今天天氣很好，我們去公園散步吧。", "這個程式可以辨識圖片中的文字。",
          "請把檔案儲存到桌面上的新資料夾裡。", "會議將在下午三點開始，請準時參加。"},
         Case::Information},
        {"jpn", "jpn", "Noto Sans CJK JP",
         {"東京は日本の首都です。", "このプログラムは画像の文字を読み取ります。",
          "ファイルをデスクトップに保存してください。", "明日の会議は午後三時に始まります。"},
         Case::Information},
        {"kor", "kor", "Noto Sans CJK KR",
         {"오늘은 날씨가 정말 좋습니다.", "이 프로그램은 사진 속의 글자를 읽습니다.",
          "파일을 바탕 화면의 새 폴더에 저장하세요.", "회의는 오후 세 시에 시작합니다."},
         Case::Information},
        {"rus", "rus", "DejaVu Sans",
         {"Сегодня хорошая погода.", "Эта программа читает текст на картинках.",
          "Сохраните файл в новой папке на рабочем столе.", "Собрание начнётся в три часа дня."},
         Case::LeftToRight},
        {"ell", "ell", "DejaVu Sans",
         {"Σήμερα ο καιρός είναι πολύ ωραίος.", "Αυτό το πρόγραμμα διαβάζει το κείμενο.",
          "Αποθηκεύστε το αρχείο στην επιφάνεια εργασίας.", "Η συνάντηση αρχίζει στις τρεις."},
         Case::LeftToRight},
        {"ara", "ara", "Noto Naskh Arabic",
         {"الطقس جميل جدا اليوم", "هذا البرنامج يقرأ النص في الصور",
          "احفظ الملف في مجلد جديد على سطح المكتب", "يبدأ الاجتماع في الساعة الثالثة"},
         Case::RightToLeft},
        {"heb", "heb", "DejaVu Sans",
         {"מזג האוויר יפה מאוד היום", "התוכנה הזאת קוראת את הטקסט שבתמונות",
          "שמור את הקובץ בתיקייה חדשה על שולחן העבודה", "הפגישה תתחיל בשעה שלוש אחר הצהריים"},
         Case::RightToLeft},
        {"hin", "hin", "Noto Sans Devanagari",
         {"आज मौसम बहुत अच्छा है।", "यह प्रोग्राम चित्रों में लिखे शब्द पढ़ता है।",
          "फ़ाइल को डेस्कटॉप पर नए फ़ोल्डर में सहेजें।", "बैठक दोपहर तीन बजे शुरू होगी।"},
         Case::NoCuts},
        {"latin_cjk", "chi_sim+eng", "Noto Sans CJK SC",
         // Chinese sets Latin and numbers with spaces and without: both.
         {"Release 2.4 版本已经发布", "版本2.4已经发布了", "使用Python编写的程序", "使用 Python 编写的程序",
          "共3个文件和12张图片", "共 3 个文件和 12 张图片", "请访问 www.example.com 下载最新版本",
          "打开 README 文件了解更多", "打开README文件了解更多", "在Linux和Windows上运行",
          "在 Linux 和 Windows 上运行"},
         Case::NoCuts},
        {"latin_jpn", "jpn+eng", "Noto Sans CJK JP",
         {"Windows 11 で動作します。", "iPhoneの設定を開いてください。", "バージョン3.2をダウンロード",
          "バージョン 3.2 をダウンロード", "Google マップで検索する"},
         Case::NoCuts},
        {"latin_arabic", "ara+eng", "Noto Naskh Arabic",
         {"تم إصدار Qt 5.15 اليوم", "افتح ملف README لمعرفة المزيد", "البرنامج يعمل على Linux و Windows"},
         Case::NoCuts},
    };
    return all;
}

constexpr int kPixelSize = 32;

QStringList nonEmptyLines(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Tesseract ends its text with a form feed.
        const QString kept = QString(line).remove(QChar(0x0C)).trimmed();
        if (!kept.isEmpty())
            lines.append(kept);
    }
    return lines;
}

QString withoutSpaces(const QString& text)
{
    return QString(text).remove(QRegularExpression(QStringLiteral("\\s")));
}

// The characters of line other than white space, and for each whether white
// space comes before it.
struct Spacing
{
    QString characters;
    QVector<bool> spaceBefore;
};
Spacing spacingOf(const QString& line)
{
    Spacing s;
    bool space = false;
    for (const QChar c : line) {
        if (c.isSpace()) {
            space = !s.characters.isEmpty();
            continue;
        }
        s.characters.append(c);
        s.spaceBefore.append(space);
        space = false;
    }
    return s;
}

struct Reading
{
    double charAccuracy = 0;
    int spurious = 0;
    int missing = 0;
    int linesCompared = 0;
};

// What a text read from the picture of drawn gives: character accuracy over
// all of it, spaces over the lines whose characters match a drawn line's.
Reading judgeText(const QStringList& drawn, const QString& read)
{
    Reading r;
    const QString reference = withoutSpaces(drawn.join(QString()));
    const QString got = withoutSpaces(read);
    r.charAccuracy = reference.isEmpty()
                         ? 1.0
                         : std::max(0.0, 1.0 - double(editDistance(got, reference)) / reference.size());
    QList<Spacing> references;
    for (const QString& line : drawn)
        references.append(spacingOf(line));
    // Lines are read in the order they were drawn: each read line is paired
    // with the next drawn line of the same characters (lines that differ
    // only in their spaces are drawn on purpose).
    int next = 0;
    for (const QString& line : nonEmptyLines(read)) {
        const Spacing s = spacingOf(line);
        for (int k = next; k < references.size(); ++k) {
            const Spacing& ref = references.at(k);
            if (ref.characters != s.characters)
                continue;
            next = k + 1;
            ++r.linesCompared;
            for (int i = 0; i < s.spaceBefore.size(); ++i) {
                r.spurious += s.spaceBefore.at(i) && !ref.spaceBefore.at(i);
                r.missing += !s.spaceBefore.at(i) && ref.spaceBefore.at(i);
            }
            break;
        }
    }
    return r;
}

QString bareText(const QString& picture, const QString& languages)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.start(bench::realTesseract(),
                  {picture, QStringLiteral("stdout"), QStringLiteral("-l"), languages, QStringLiteral("--psm"),
                   QStringLiteral("3")});
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct CutTally
{
    int drags = 0;
    int exact = 0;
    int downDrags = 0;
    int downExact = 0;

    void add(const CutTally& t)
    {
        drags += t.drags;
        exact += t.exact;
        downDrags += t.downDrags;
        downExact += t.downExact;
    }
};

bool printMisses = false;

// The characters of text a drag may start or end in: not spaces, not the
// second half of a surrogate pair.
QVector<int> letterPositions(const QString& text)
{
    QVector<int> letters;
    for (int k = 0; k < text.size(); ++k) {
        if (!text.at(k).isSpace() && !text.at(k).isLowSurrogate())
            letters.append(k);
    }
    return letters;
}

// What a perfect cut of text from character a to character b copies: the
// characters from the one to the other and, when words follow in the line,
// the space after the last word (as the layer keeps it there).
QString perfectCut(const QString& text, int a, int b)
{
    int end = b + 1;
    while (end < text.size() && !text.at(end).isSpace())
        ++end;
    QString s = text.mid(a, b - a + 1);
    if (b + 1 < text.size() && text.at(b + 1).isLowSurrogate())
        s += text.at(b + 1);
    if (end < text.size() && !text.mid(end).trimmed().isEmpty())
        s += QLatin1Char(' ');
    return s;
}

// Drags on the lines the layer read exactly as drawn. Within a line: from
// the middle of every character (not a space) to the middle of a later one
// in reading order, and from an earlier one to it. Down to the next line:
// from a random character of the upper line to every character of the
// lower, the end before the start in reading direction (left of it in a
// left-to-right line, right of it in a right-to-left one, as a reader
// drags), which copies the upper line from the start on and the lower one
// up to the end.
CutTally cuts(OcrLogic& logic, const QList<testsupport::DrawnLine>& drawn, const QStringList& readLines,
              unsigned seed)
{
    CutTally t;
    std::mt19937 random(seed);
    const auto judge = [&](const QRectF& rect, const QString& want, int* drags, int* exact) {
        const QString got = logic.textInRect(rect.normalized(), 0);
        ++*drags;
        if (got == want)
            ++*exact;
        else if (printMisses)
            std::printf("# miss: expected \"%s\" copied \"%s\"\n",
                        qPrintable(QString(want).replace(QLatin1Char('\n'), QLatin1Char('|'))),
                        qPrintable(QString(got).replace(QLatin1Char('\n'), QLatin1Char('|'))));
    };
    for (int l = 0; l < drawn.size(); ++l) {
        const testsupport::DrawnLine& line = drawn.at(l);
        if (!readLines.contains(line.text))
            continue;
        const QVector<int> letters = letterPositions(line.text);
        const auto drag = [&](int a, int b) {
            judge(QRectF(QPointF(line.at(a, 0.5), line.middle - 3), QPointF(line.at(b, 0.5), line.middle + 3)),
                  perfectCut(line.text, a, b), &t.drags, &t.exact);
        };
        for (int i = 0; i < letters.size(); ++i) {
            if (i + 1 < letters.size())
                drag(letters.at(i), letters.at(std::uniform_int_distribution<int>(i + 1, letters.size() - 1)(random)));
            if (i > 0)
                drag(letters.at(std::uniform_int_distribution<int>(0, i - 1)(random)), letters.at(i));
        }

        if (l + 1 >= drawn.size() || !readLines.contains(drawn.at(l + 1).text))
            continue;
        const testsupport::DrawnLine& lower = drawn.at(l + 1);
        const bool rightToLeft = line.text.isRightToLeft();
        for (const int b : letterPositions(lower.text)) {
            const qreal end = lower.at(b, 0.5);
            QVector<int> starts;
            for (const int a : letters) {
                if (rightToLeft ? line.at(a, 0.5) > end + 1 : line.at(a, 0.5) < end - 1)
                    starts.append(a);
            }
            if (starts.isEmpty())
                continue;
            const int a = starts.at(std::uniform_int_distribution<int>(0, starts.size() - 1)(random));
            judge(QRectF(QPointF(line.at(a, 0.5), line.middle - 3), QPointF(end, lower.middle + 3)),
                  line.text.mid(a) + QLatin1Char('\n') + perfectCut(lower.text, 0, b), &t.downDrags, &t.downExact);
        }
    }
    return t;
}

// A pair of neighbouring words that the gap between their boxes decides.
struct GapPair
{
    double share; // the gap in line heights
    bool spaced;  // the picture has a space there
};

// The pairs of the lines whose characters were read as drawn.
QList<GapPair> gapPairs(const OcrLogic& logic, const QStringList& drawn, bool print)
{
    QList<GapPair> pairs;
    int next = 0; // as judgeText pairs the lines
    for (const OcrResultNode* line : itemsAtLevel(logic.result().get(), OcrLevel::Line)) {
        const QList<OcrResultNode*> words = line->children.values();
        QString characters;
        for (const OcrResultNode* w : words)
            characters += withoutSpaces(w->text);
        const auto ref = std::find_if(drawn.cbegin() + qMin(next, int(drawn.size())), drawn.cend(),
                                      [&](const QString& d) { return spacingOf(d).characters == characters; });
        if (ref == drawn.cend())
            continue;
        next = int(ref - drawn.cbegin()) + 1;
        const Spacing truth = spacingOf(*ref);
        int at = 0;
        const qreal height = line->rect.height();
        for (int j = 0; j < words.size(); ++j) {
            const QString text = withoutSpaces(words.at(j)->text);
            if (j > 0 && !text.isEmpty()) {
                const QString& left = words.at(j - 1)->text;
                const QRectF a(words.at(j - 1)->rect);
                const QRectF b(words.at(j)->rect);
                // Decided by the gap: far apart and overlapping differ.
                const QRectF far = b.translated(10 * height, 0);
                const QRectF near = b.translated(a.right() - b.left() - 10 * height, 0);
                if (wordSeparator(left, a, text, far, height) != wordSeparator(left, a, text, near, height)) {
                    const GapPair p{(b.left() - a.right()) / height, bool(truth.spaceBefore.at(at))};
                    pairs.append(p);
                    if (print)
                        printNote(QStringLiteral("gap %1 %2 %3|%4")
                                      .arg(p.share, 6, 'f', 2)
                                      .arg(p.spaced ? QStringLiteral("space") : QStringLiteral("none "), left, text));
                }
            }
            at += text.size();
        }
    }
    return pairs;
}

} // namespace

int main(int argc, char** argv)
{
    bench::Session session(argc, argv, QStringLiteral("scripts"));
    const QStringList& args = session.args();
    const bool details = args.contains(QStringLiteral("--details"));
    printMisses = args.contains(QStringLiteral("--misses"));
    const bool gaps = args.contains(QStringLiteral("--gaps"));
    QList<GapPair> allGaps;
    const int onlyAt = int(args.indexOf(QStringLiteral("--only")));
    const QStringList only = onlyAt >= 0 && onlyAt + 1 < args.size()
                                 ? args.at(onlyAt + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)
                                 : QStringList();
    const QString keep = session.stringOption(QStringLiteral("--keep"));
    const QString& work = session.tmp();

    OcrLogic logic(nullptr, QStringLiteral("tesseract"));
    logic.setConfig({{QStringLiteral("tesseract_path"), bench::realTesseract()}});

    CutTally ltr;
    CutTally rtl;
    unsigned seed = 1;
    int failures = 0;
    for (const Case& c : cases()) {
        if (!only.isEmpty() && !only.contains(c.name))
            continue;
        QList<testsupport::DrawnLine> drawn;
        const QImage picture =
            testsupport::drawLinesPicture(c.lines, testsupport::testFont(c.family, kPixelSize), &drawn);
        const QString path = QDir(work).filePath(c.name + QStringLiteral(".png"));
        if (!bench::savePng(picture, path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 2;
        }
        if (!keep.isEmpty())
            bench::savePng(picture, QDir(keep).filePath(c.name + QStringLiteral(".png")));

        const QStringList languages = c.languages.split(QLatin1Char('+'));
        if (logic.execute(QPixmap::fromImage(picture), picture.width(), picture.height(), languages).isEmpty()
            || !bench::waitUntil([&] { return logic.isResultValid(); }, 120000)) {
            std::fprintf(stderr, "recognition of %s failed (is tesseract-ocr-%s installed?)\n",
                         qPrintable(c.name), qPrintable(c.languages));
            ++failures;
            continue;
        }
        const QString module = logic.textInRect(QRectF(0, 0, picture.width(), picture.height()), 0);
        const QString bare = bareText(path, c.languages);
        const Reading m = judgeText(c.lines, module);
        const Reading b = judgeText(c.lines, bare);
        const QString prefix = QStringLiteral("scripts_") + c.name;
        printValue(prefix + QStringLiteral("_chars_module"), m.charAccuracy, QStringLiteral("acc"),
                   ratioText(b.charAccuracy > 0 ? m.charAccuracy / b.charAccuracy : 1.0, QStringLiteral("bare")));
        printValue(prefix + QStringLiteral("_chars_bare"), b.charAccuracy, QStringLiteral("acc"));
        const auto lines = [](const Reading& r) { return QStringLiteral("on %1 lines read as drawn").arg(r.linesCompared); };
        printCount(prefix + QStringLiteral("_spaces_spurious_module"), m.spurious, QStringLiteral("n"), lines(m));
        printCount(prefix + QStringLiteral("_spaces_missing_module"), m.missing, QStringLiteral("n"), lines(m));
        printCount(prefix + QStringLiteral("_spaces_spurious_bare"), b.spurious, QStringLiteral("n"), lines(b));
        printCount(prefix + QStringLiteral("_spaces_missing_bare"), b.missing, QStringLiteral("n"), lines(b));
        if (details) {
            printNote(QStringLiteral("%1 drawn:  %2").arg(c.name, c.lines.join(QStringLiteral(" | "))));
            printNote(QStringLiteral("%1 module: %2").arg(c.name, nonEmptyLines(module).join(QStringLiteral(" | "))));
            printNote(QStringLiteral("%1 bare:   %2").arg(c.name, nonEmptyLines(bare).join(QStringLiteral(" | "))));
        }
        if (gaps)
            allGaps += gapPairs(logic, c.lines, true);
        if (c.cuts != Case::NoCuts) {
            const CutTally t = cuts(logic, drawn, nonEmptyLines(module), seed++ * 131u);
            printValue(prefix + QStringLiteral("_cut_exact"), t.drags ? double(t.exact) / t.drags : 0,
                       QStringLiteral("share"));
            printValue(prefix + QStringLiteral("_cut_down_exact"),
                       t.downDrags ? double(t.downExact) / t.downDrags : 0, QStringLiteral("share"));
            printNote(QStringLiteral("%1: %2 drags within lines and %3 down a line, on the lines read as drawn")
                          .arg(c.name)
                          .arg(t.drags)
                          .arg(t.downDrags));
            CutTally* sum = c.cuts == Case::LeftToRight ? &ltr : c.cuts == Case::RightToLeft ? &rtl : nullptr;
            if (sum)
                sum->add(t);
        }
    }
    for (const auto& total : {qMakePair(QStringLiteral("ltr"), ltr), qMakePair(QStringLiteral("rtl"), rtl)}) {
        if (total.second.drags > 0) {
            printValue(QStringLiteral("scripts_cut_exact_") + total.first,
                       double(total.second.exact) / total.second.drags, QStringLiteral("share"));
        }
        if (total.second.downDrags > 0) {
            printValue(QStringLiteral("scripts_cut_down_exact_") + total.first,
                       double(total.second.downExact) / total.second.downDrags, QStringLiteral("share"));
        }
    }
    if (gaps) {
        for (const double threshold : {0.0, 0.1, 0.2, kSpacedGap, 0.3, 0.4, 0.5, 0.6}) {
            int right = 0;
            for (const GapPair& p : qAsConst(allGaps))
                right += (p.share >= threshold) == p.spaced;
            printNote(QStringLiteral("gap threshold %1: %2 of %3 pairs decided as drawn")
                          .arg(threshold, 0, 'f', 2)
                          .arg(right)
                          .arg(allGaps.size()));
        }
    }
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}
