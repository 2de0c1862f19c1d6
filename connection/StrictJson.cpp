/*
 * Parses in two passes. A SAX pass with DuplicateKeyFinder stops at the first key that is repeated
 * within one object. Qt's reader then builds the document and explains any syntax error. When the
 * text has a syntax error before any repeated key, the first pass stops without recording
 * anything, so the user gets Qt's message.
 */
#include "connection/StrictJson.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Finds the first key that an object of the text names twice.
class DuplicateKeyFinder final : public nlohmann::json_sax<nlohmann::json> {
public:
    // Set once, to the first repeated key found; stays empty when the text has none or breaks off
    // in a syntax error.
    std::optional<std::string> duplicate;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    // Each object gets its own key set, so {"a":1,"b":{"a":2}} passes, while {"a":1,"a":2} stops
    // at the second "a".
    bool start_object(std::size_t) override
    {
        keys_.emplace_back();
        return true;
    }
    // A key only arrives inside an object, so start_object has already pushed the set that back()
    // reads.
    bool key(string_t &name) override
    {
        // Returning false makes sax_parse stop at once, so only the first repeat is reported.
        if (keys_.back().insert(name).second)
            return true;
        duplicate = name;
        return false;
    }
    bool end_object() override
    {
        keys_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // Stops quietly: the syntax error is worded later by Qt's reader.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    std::vector<std::set<std::string>> keys_;
};

}  // namespace

QJsonDocument StrictJson::parse(const QByteArray &json, QString *error)
{
    DuplicateKeyFinder finder;
    // The final false lets the SAX pass accept input that goes on after the first value.
    nlohmann::json::sax_parse(json.constBegin(), json.constEnd(), &finder, nlohmann::json::input_format_t::json, false);
    if (finder.duplicate) {
        *error = tr("The file names the key '%1' twice in one object.").arg(QString::fromStdString(*finder.duplicate));
        return {};
    }
    QJsonParseError parse_error;
    QJsonDocument document = QJsonDocument::fromJson(json, &parse_error);
    if (parse_error.error != QJsonParseError::NoError) {
        *error = tr("The file is not JSON: %1 at offset %2.").arg(parse_error.errorString()).arg(parse_error.offset);
        return {};
    }
    error->clear();
    return document;
}
