/*
 * Turns locale names into Tesseract language codes, asks a Tesseract program which ones it has,
 * and settles on a list to read with. localeDefaultLanguages runs the whole path:
 * localeLanguageCodes maps the system's locale names through codeOf and its table,
 * installedLanguages runs the program and hands its output to parseLanguageListing, and
 * chooseLanguages keeps the wished codes that were found and puts English last. Callers share the
 * listings already fetched through a map behind a mutex.
 */
#include "platform/languagecodes.h"

#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>

namespace lumaread {

namespace {

// Long enough for a cold start on a slow disk; the layer asks only when the
// locale wants a language other than English, once per layer.
constexpr int kListTimeoutMs = 3000;

// ISO 639-1 codes (what locales carry) to Tesseract's, for the languages
// Tesseract has models for. Chinese is told apart by script or region below.
const QHash<QString, QString>& tesseractCodes()
{
    // Built on first use and constant from then on. The keys are lower case, which codeOf relies
    // on. Keys may share a value: iw is the old code for Hebrew beside he, and nb, nn and no all
    // give nor, so whoever collects codes has to drop repeats.
    static const QHash<QString, QString> codes = {
        {QStringLiteral("af"), QStringLiteral("afr")}, {QStringLiteral("am"), QStringLiteral("amh")},
        {QStringLiteral("ar"), QStringLiteral("ara")}, {QStringLiteral("as"), QStringLiteral("asm")},
        {QStringLiteral("az"), QStringLiteral("aze")}, {QStringLiteral("be"), QStringLiteral("bel")},
        {QStringLiteral("bg"), QStringLiteral("bul")}, {QStringLiteral("bn"), QStringLiteral("ben")},
        {QStringLiteral("bo"), QStringLiteral("bod")}, {QStringLiteral("bs"), QStringLiteral("bos")},
        {QStringLiteral("ca"), QStringLiteral("cat")}, {QStringLiteral("cs"), QStringLiteral("ces")},
        {QStringLiteral("cy"), QStringLiteral("cym")}, {QStringLiteral("da"), QStringLiteral("dan")},
        {QStringLiteral("de"), QStringLiteral("deu")}, {QStringLiteral("el"), QStringLiteral("ell")},
        {QStringLiteral("en"), QStringLiteral("eng")}, {QStringLiteral("eo"), QStringLiteral("epo")},
        {QStringLiteral("es"), QStringLiteral("spa")}, {QStringLiteral("et"), QStringLiteral("est")},
        {QStringLiteral("eu"), QStringLiteral("eus")}, {QStringLiteral("fa"), QStringLiteral("fas")},
        {QStringLiteral("fi"), QStringLiteral("fin")}, {QStringLiteral("fr"), QStringLiteral("fra")},
        {QStringLiteral("ga"), QStringLiteral("gle")}, {QStringLiteral("gl"), QStringLiteral("glg")},
        {QStringLiteral("gu"), QStringLiteral("guj")}, {QStringLiteral("he"), QStringLiteral("heb")},
        {QStringLiteral("iw"), QStringLiteral("heb")}, {QStringLiteral("hi"), QStringLiteral("hin")},
        {QStringLiteral("hr"), QStringLiteral("hrv")}, {QStringLiteral("hu"), QStringLiteral("hun")},
        {QStringLiteral("hy"), QStringLiteral("hye")}, {QStringLiteral("id"), QStringLiteral("ind")},
        {QStringLiteral("is"), QStringLiteral("isl")}, {QStringLiteral("it"), QStringLiteral("ita")},
        {QStringLiteral("ja"), QStringLiteral("jpn")}, {QStringLiteral("ka"), QStringLiteral("kat")},
        {QStringLiteral("kk"), QStringLiteral("kaz")}, {QStringLiteral("km"), QStringLiteral("khm")},
        {QStringLiteral("kn"), QStringLiteral("kan")}, {QStringLiteral("ko"), QStringLiteral("kor")},
        {QStringLiteral("ky"), QStringLiteral("kir")}, {QStringLiteral("lo"), QStringLiteral("lao")},
        {QStringLiteral("lt"), QStringLiteral("lit")}, {QStringLiteral("lv"), QStringLiteral("lav")},
        {QStringLiteral("mk"), QStringLiteral("mkd")}, {QStringLiteral("ml"), QStringLiteral("mal")},
        {QStringLiteral("mn"), QStringLiteral("mon")}, {QStringLiteral("mr"), QStringLiteral("mar")},
        {QStringLiteral("ms"), QStringLiteral("msa")}, {QStringLiteral("mt"), QStringLiteral("mlt")},
        {QStringLiteral("my"), QStringLiteral("mya")}, {QStringLiteral("nb"), QStringLiteral("nor")},
        {QStringLiteral("ne"), QStringLiteral("nep")}, {QStringLiteral("nl"), QStringLiteral("nld")},
        {QStringLiteral("nn"), QStringLiteral("nor")}, {QStringLiteral("no"), QStringLiteral("nor")},
        {QStringLiteral("pa"), QStringLiteral("pan")}, {QStringLiteral("pl"), QStringLiteral("pol")},
        {QStringLiteral("ps"), QStringLiteral("pus")}, {QStringLiteral("pt"), QStringLiteral("por")},
        {QStringLiteral("ro"), QStringLiteral("ron")}, {QStringLiteral("ru"), QStringLiteral("rus")},
        {QStringLiteral("si"), QStringLiteral("sin")}, {QStringLiteral("sk"), QStringLiteral("slk")},
        {QStringLiteral("sl"), QStringLiteral("slv")}, {QStringLiteral("sq"), QStringLiteral("sqi")},
        {QStringLiteral("sr"), QStringLiteral("srp")}, {QStringLiteral("sv"), QStringLiteral("swe")},
        {QStringLiteral("sw"), QStringLiteral("swa")}, {QStringLiteral("ta"), QStringLiteral("tam")},
        {QStringLiteral("te"), QStringLiteral("tel")}, {QStringLiteral("tg"), QStringLiteral("tgk")},
        {QStringLiteral("th"), QStringLiteral("tha")}, {QStringLiteral("tl"), QStringLiteral("tgl")},
        {QStringLiteral("tr"), QStringLiteral("tur")}, {QStringLiteral("ug"), QStringLiteral("uig")},
        {QStringLiteral("uk"), QStringLiteral("ukr")}, {QStringLiteral("ur"), QStringLiteral("urd")},
        {QStringLiteral("uz"), QStringLiteral("uzb")}, {QStringLiteral("vi"), QStringLiteral("vie")},
        {QStringLiteral("yi"), QStringLiteral("yid")},
    };
    return codes;
}

// One locale name ("zh-Hant-TW", "sr_RS@latin", "pt-BR") as a Tesseract code.
QString codeOf(const QString& name)
{
    QString plain = name.section(QLatin1Char('.'), 0, 0); // drop ".UTF-8"
    // Taken before the modifier is cut off on the next line: sr_RS@latin leaves sr and RS, and
    // neither of them tells the script.
    const bool latinModifier = plain.contains(QLatin1String("@latin"));
    plain = plain.section(QLatin1Char('@'), 0, 0);
    const QStringList parts = plain.split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QString();
    const QString language = parts.first().toLower();
    const QStringList rest = parts.mid(1);
    // Compares whole subtags after the language and ignores case, so zh_tw and zh-Hant both count
    // as traditional while a bare zh falls to chi_sim.
    const auto has = [&](const char* part) { return rest.contains(QLatin1String(part), Qt::CaseInsensitive); };
    if (language == QLatin1String("zh")) {
        // Traditional characters: Taiwan, Hong Kong, Macao, or said so.
        return has("Hant") || has("TW") || has("HK") || has("MO") ? QStringLiteral("chi_tra")
                                                                   : QStringLiteral("chi_sim");
    }
    if (language == QLatin1String("sr") && (has("Latn") || latinModifier))
        return QStringLiteral("srp_latn");
    if (language == QLatin1String("uz") && has("Cyrl"))
        return QStringLiteral("uzb_cyrl");
    // A language outside the table gives a null string, which localeLanguageCodes skips; the C
    // locale ends here as c. Region no longer matters at this point: pt-BR and pt-PT both give
    // por.
    return tesseractCodes().value(language);
}

} // namespace

QStringList parseLanguageListing(const QByteArray& listing)
{
    QStringList codes;
    for (const QByteArray& raw : listing.split('\n')) {
        // Trimming also takes the carriage return of a Windows line ending, which would otherwise
        // stay part of the code and keep it from matching a wished one.
        const QString line = QString::fromUtf8(raw).trimmed();
        // The heading, "List of available languages in "…" (3):", and
        // anything else that is not one bare code.
        if (line.isEmpty() || line.contains(QLatin1Char(' ')) || line.endsWith(QLatin1Char(':')))
            continue;
        if (line == QLatin1String("osd") || codes.contains(line))
            continue;
        codes << line;
    }
    return codes;
}

// Blocks the caller while the program runs: up to three seconds for the start and three for the
// list, plus one after a kill. Each failure, an empty list included, goes through fail, so an
// empty return comes with its reason when error is given.
QStringList installedLanguages(const QString& program, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QStringList();
    };
    if (program.isEmpty())
        return fail(QStringLiteral("no Tesseract program"));
    QProcess process;
    process.start(program, {QStringLiteral("--list-langs")}, QIODevice::ReadOnly);
    if (!process.waitForStarted(kListTimeoutMs))
        return fail(QStringLiteral("cannot run %1: %2").arg(program, process.errorString()));
    if (!process.waitForFinished(kListTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return fail(QStringLiteral("%1 --list-langs gave no answer").arg(program));
    }
    // A crash shows in the exit status; the exit code means something only after a normal exit.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return fail(QStringLiteral("%1 --list-langs failed").arg(program));
    // Tesseract 4 and 5 write the list to standard output, 3 to standard
    // error.
    const QStringList codes = parseLanguageListing(process.readAllStandardOutput() + process.readAllStandardError());
    if (codes.isEmpty())
        return fail(QStringLiteral("%1 lists no languages").arg(program));
    if (error)
        error->clear();
    return codes;
}

QStringList localeLanguageCodes(const QStringList& uiLanguages)
{
    QStringList codes;
    for (const QString& name : uiLanguages) {
        // Different names can give one code, and its first place is kept, so the order of
        // preference survives: de-AT, de, en-US becomes deu, eng.
        const QString code = codeOf(name);
        if (!code.isEmpty() && !codes.contains(code))
            codes << code;
    }
    return codes;
}

QStringList chooseLanguages(const QStringList& wished, const QStringList& installed)
{
    QStringList chosen;
    for (const QString& code : wished) {
        // English is passed over here wherever it was wished, so that it stands once and last.
        // With rus, eng, deu wished and eng, rus installed the result is rus, eng.
        if (code != QLatin1String("eng") && installed.contains(code) && !chosen.contains(code))
            chosen << code;
    }
    // Added without looking at installed, so the list is never empty, even when no listing could
    // be had.
    chosen << QStringLiteral("eng");
    return chosen;
}

QStringList localeDefaultLanguages(const QString& program, QStringList* missing)
{
    QStringList wished = localeLanguageCodes(QLocale::system().uiLanguages());
    // chooseLanguages adds English anyway, so it needs no listing: a locale of English alone
    // returns below without starting the program, and English is never reported missing.
    wished.removeAll(QStringLiteral("eng"));
    if (missing)
        missing->clear();
    if (wished.isEmpty())
        return {QStringLiteral("eng")};

    // The same program lists the same languages for the process's lifetime
    // (a language installed meanwhile is seen by the next process).
    static QMutex mutex;
    static QHash<QString, QStringList> listed;
    QStringList installed;
    {
        // Held while the program runs, so a second caller at the same moment waits and takes the
        // stored list instead of starting another run. That wait can last the several seconds
        // installedLanguages allows.
        const QMutexLocker lock(&mutex);
        auto it = listed.find(program);
        // The empty list of a failed run is stored too: later calls for this program get it back
        // without another try and settle on English alone.
        if (it == listed.end())
            it = listed.insert(program, installedLanguages(program));
        installed = it.value();
    }
    const QStringList chosen = chooseLanguages(wished, installed);
    // Only a listing tells what is missing; without one English is read and
    // nothing is claimed.
    if (missing && !installed.isEmpty()) {
        for (const QString& code : qAsConst(wished)) {
            if (!chosen.contains(code))
                *missing << code;
        }
    }
    return chosen;
}

QString languagePackage(const QString& code)
{
    // Debian package names allow neither capitals nor underscores: srp_latn gives
    // tesseract-ocr-srp-latn.
    return QStringLiteral("tesseract-ocr-") + code.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

} // namespace lumaread
