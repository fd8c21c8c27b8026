#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Tesseract's language codes: which the installed program has, which the
// user's locale asks for, and which Debian package brings one. Shared by the
// layer (its default languages) and the demo viewer (its Language menu).
namespace lumaread {

// The codes in a listing of tesseract --list-langs, in its order; "osd"
// (orientation and script detection) is not a language to read in.
QStringList parseLanguageListing(const QByteArray& listing);

// The languages program lists, asked synchronously (a warm Tesseract answers
// in about 20 ms); empty, with error set, when it cannot tell.
QStringList installedLanguages(const QString& program, QString* error = nullptr);

// The Tesseract codes of the user's languages, most wanted first, from
// locale names as QLocale::uiLanguages() gives them ("zh-CN", "pt-BR",
// "sr-Latn", "ru"): zh-CN → chi_sim, zh-TW and zh-HK → chi_tra, ja → jpn,
// ru → rus, ... Languages Tesseract has no model for are left out; English
// is "eng" like any other.
QStringList localeLanguageCodes(const QStringList& uiLanguages);

// What a layer reads in when its host sets nothing: the wished codes that
// are installed, then English, for one run of Tesseract ("chi_sim+eng").
QStringList chooseLanguages(const QStringList& wished, const QStringList& installed);

// chooseLanguages for the user's locale (QLocale::system().uiLanguages())
// and what program has installed; missing receives the locale's languages
// that are not installed. Tesseract is asked only when the locale wants a
// language other than English, and once per program for the process.
QStringList localeDefaultLanguages(const QString& program, QStringList* missing = nullptr);

// The Debian package that brings a language: tesseract-ocr-chi-sim.
QString languagePackage(const QString& code);

} // namespace lumaread
