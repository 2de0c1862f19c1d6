#include "admin/LogExpression.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

struct LogExpression::Code {
    pcre2_code *code = nullptr;
    pcre2_match_context *context = nullptr;
    ~Code()
    {
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

LogExpression::LogExpression(const QString &pattern, bool match_case, Syntax syntax)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    // Multi-line: "^" and "$" are the ends of each line also where many lines are one text,
    // the empty last line included (ALT_CIRCUMFLEX). A plain text takes none of these (the
    // engine refuses them beside LITERAL) and folds case by Unicode all the same in UTF mode;
    // the engine's scan for the text's first character in either case is what makes it fast.
    const uint32_t syntax_options = syntax == Syntax::Literal ? PCRE2_LITERAL : PCRE2_UCP | PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX;
    const uint32_t options = PCRE2_UTF | syntax_options | (match_case ? 0 : PCRE2_CASELESS);
    // Any line break ends a line, the paragraph separator between the lines of a text view
    // included, so that the view's text is searched as it is, without a copy.
    std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(pcre2_compile_context_create(nullptr),
                                                                                          &pcre2_compile_context_free);
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANY);
    pcre2_code *code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), static_cast<PCRE2_SIZE>(pattern.size()), options,
                                     &error, &offset, context.get());
    if (!code) {
        PCRE2_UCHAR buffer[256];
        const int length = pcre2_get_error_message(error, buffer, sizeof buffer / sizeof buffer[0]);
        error_ = length > 0 ? QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), length) : QString::number(error);
        error_offset_ = static_cast<int>(offset);
        return;
    }
    // Without the JIT (some machines refuse executable memory) the interpreter serves.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    auto compiled = std::make_shared<Code>();
    compiled->code = code;
    compiled->context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(compiled->context, MATCH_LIMIT);
    pcre2_set_depth_limit(compiled->context, MATCH_LIMIT);
    pcre2_set_heap_limit(compiled->context, 20 * 1024);  // kibibytes
    code_ = std::move(compiled);
}

LogExpression::Result LogExpression::match(QStringView text, qsizetype from, qsizetype *start, qsizetype *end, bool valid_text) const
{
    if (!code_ || from > text.size())
        return Result::None;
    // Match data for one call: a small allocation, and safe on any thread.
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create(1, nullptr), &pcre2_match_data_free);
    if (!data)
        return Result::GaveUp;
    const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.utf16()), static_cast<PCRE2_SIZE>(text.size()),
                               static_cast<PCRE2_SIZE>(from), valid_text ? PCRE2_NO_UTF_CHECK : 0, data.get(), code_->context);
    if (rc == PCRE2_ERROR_NOMATCH)
        return Result::None;
    if (rc < 0)
        return Result::GaveUp;  // match, depth, heap or JIT stack limit
    const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(data.get());
    *start = static_cast<qsizetype>(ovector[0]);
    // "\K" in a lookahead can put the end before the start; such a match marks nothing.
    *end = std::max(*start, static_cast<qsizetype>(ovector[1]));
    return Result::Match;
}
