// Language tags of movie streams: a code of the ISO 639-2 list (bibliographic, terminology or the
// two-letter ISO 639-1 code) stands for the language's English name, so that "de", "deu", "ger"
// and "German" all name the same language.
#include <cstring>
#include <string>

#include "mmedialib/MovieState.h"

namespace {

// One row of kLanguages: the English name that every code of the row is turned into, followed by
// the codes that lead to it.
struct TLanguageCode {
  const char* name;
  const char* bibliographic;
  const char* twoLetter;    // empty when there is none
  const char* terminology;  // empty when it is the bibliographic code
};

// The languages of the ISO 639-2 list that movies of games are likely to carry.
const TLanguageCode kLanguages[] = {
    {"Afrikaans", "afr", "af", ""},     {"Albanian", "alb", "sq", "sqi"},   {"Amharic", "amh", "am", ""},
    {"Arabic", "ara", "ar", ""},        {"Armenian", "arm", "hy", "hye"},   {"Azerbaijani", "aze", "az", ""},
    {"Basque", "baq", "eu", "eus"},     {"Belarusian", "bel", "be", ""},    {"Bengali", "ben", "bn", ""},
    {"Bosnian", "bos", "bs", ""},       {"Breton", "bre", "br", ""},        {"Bulgarian", "bul", "bg", ""},
    {"Burmese", "bur", "my", "mya"},    {"Catalan", "cat", "ca", ""},       {"Chinese", "chi", "zh", "zho"},
    {"Croatian", "hrv", "hr", ""},      {"Czech", "cze", "cs", "ces"},      {"Danish", "dan", "da", ""},
    {"Dutch", "dut", "nl", "nld"},      {"English", "eng", "en", ""},       {"Esperanto", "epo", "eo", ""},
    {"Estonian", "est", "et", ""},      {"Faroese", "fao", "fo", ""},       {"Finnish", "fin", "fi", ""},
    {"French", "fre", "fr", "fra"},     {"Galician", "glg", "gl", ""},      {"Georgian", "geo", "ka", "kat"},
    {"German", "ger", "de", "deu"},     {"Greek", "gre", "el", "ell"},      {"Gujarati", "guj", "gu", ""},
    {"Hebrew", "heb", "he", ""},        {"Hindi", "hin", "hi", ""},         {"Hungarian", "hun", "hu", ""},
    {"Icelandic", "ice", "is", "isl"},  {"Indonesian", "ind", "id", ""},    {"Irish", "gle", "ga", ""},
    {"Italian", "ita", "it", ""},       {"Japanese", "jpn", "ja", ""},      {"Kannada", "kan", "kn", ""},
    {"Kazakh", "kaz", "kk", ""},        {"Khmer", "khm", "km", ""},         {"Korean", "kor", "ko", ""},
    {"Kurdish", "kur", "ku", ""},       {"Lao", "lao", "lo", ""},           {"Latin", "lat", "la", ""},
    {"Latvian", "lav", "lv", ""},       {"Lithuanian", "lit", "lt", ""},    {"Luxembourgish", "ltz", "lb", ""},
    {"Macedonian", "mac", "mk", "mkd"}, {"Malay", "may", "ms", "msa"},      {"Malayalam", "mal", "ml", ""},
    {"Maltese", "mlt", "mt", ""},       {"Maori", "mao", "mi", "mri"},      {"Marathi", "mar", "mr", ""},
    {"Mongolian", "mon", "mn", ""},     {"Nepali", "nep", "ne", ""},        {"Norwegian", "nor", "no", ""},
    {"Norwegian Bokmål", "nob", "nb", ""}, {"Norwegian Nynorsk", "nno", "nn", ""}, {"Persian", "per", "fa", "fas"},
    {"Polish", "pol", "pl", ""},        {"Portuguese", "por", "pt", ""},    {"Punjabi", "pan", "pa", ""},
    {"Romanian", "rum", "ro", "ron"},   {"Romansh", "roh", "rm", ""},       {"Russian", "rus", "ru", ""},
    {"Serbian", "srp", "sr", ""},       {"Sinhala", "sin", "si", ""},       {"Slovak", "slo", "sk", "slk"},
    {"Slovenian", "slv", "sl", ""},     {"Somali", "som", "so", ""},        {"Spanish", "spa", "es", ""},
    {"Swahili", "swa", "sw", ""},       {"Swedish", "swe", "sv", ""},       {"Tagalog", "tgl", "tl", ""},
    {"Tamil", "tam", "ta", ""},         {"Telugu", "tel", "te", ""},        {"Thai", "tha", "th", ""},
    {"Tibetan", "tib", "bo", "bod"},    {"Turkish", "tur", "tr", ""},       {"Ukrainian", "ukr", "uk", ""},
    {"Urdu", "urd", "ur", ""},          {"Uzbek", "uzb", "uz", ""},         {"Vietnamese", "vie", "vi", ""},
    {"Welsh", "wel", "cy", "cym"},      {"Yiddish", "yid", "yi", ""},       {"Zulu", "zul", "zu", ""},
};

}  // namespace

// Turns a language tag into the English name of the first row whose bibliographic, two-letter or
// terminology code equals it, so "de", "deu" and "ger" all give "German". A tag that matches no
// code, such as "German" itself or "DE" (the comparison is case-sensitive), comes back unchanged.
std::string normalise_movie_language(const std::string& code) {
  // Only non-empty tags reach the loop, so a row's empty two-letter or terminology field never
  // matches anything.
  if (code.empty()) return code;
  for (const TLanguageCode& l : kLanguages) {
    if (code == l.bibliographic || code == l.twoLetter || code == l.terminology) return l.name;
  }
  return code;
}

// True only for a stream of the asked media type whose "language" metadata tag names the same
// language as wanted once both go through normalise_movie_language. For example, a tag "ger"
// matches a wanted "de" or "German". A null stream, another media type or a stream without the tag
// gives false.
bool stream_matches_language(const AVStream* st, AVMediaType type, const std::string& wanted) {
  if (!st || st->codecpar->codec_type != type) return false;
  const AVDictionaryEntry* tag = Ff().av_dict_get(st->metadata, "language", nullptr, 0);
  if (!tag || !tag->value) return false;
  // wanted is cut to 99 bytes before the comparison, the same limit that read_thread puts on the
  // settings' languages.
  return normalise_movie_language(tag->value) == normalise_movie_language(wanted.substr(0, 99));
}
