#pragma once
// The one JSON writer of the inventory: the records' JSON Lines and the page's data.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "inventory/byte_words.h"

namespace kadmar {

// Gathers JSON in a block of its own and appends it to the string a block at a time: each
// piece costs a copy, not a checked append to the string. The string holds all that was written
// once the writer is gone; nothing else may append to it while the writer lives.
class JsonWriter {
  public:
    explicit JsonWriter(std::string& out) : out_(out) {}
    ~JsonWriter() { spill(); }
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void put(char c) {
        *room(1) = c;
        ++size_;
    }
    void put(std::string_view s) {
        if (s.size() > kBlock) {  // a text longer than the block goes straight on
            spill();
            out_.append(s);
            return;
        }
        if (!s.empty()) std::memcpy(room(s.size()), s.data(), s.size());
        size_ += s.size();
    }
    template <std::size_t N>
    void put(const char (&literal)[N]) {  // its size known where it is written
        std::memcpy(room(N - 1), literal, N - 1);
        size_ += N - 1;
    }
    template <class T>
    void number(T v) {
        char* p = room(24);
        size_ += static_cast<std::size_t>(std::to_chars(p, p + 24, v).ptr - p);
    }
    void boolean(bool v) {
        if (v)
            put("true");
        else
            put("false");
    }
    // A JSON string of UTF-8 text: quotes, backslashes and control characters escaped.
    void string(std::string_view s) {
        const std::size_t clean = clean_prefix(s);
        if (clean == s.size() && s.size() + 2 <= kBlock) {  // most texts: quoted as they are
            char* p = room(s.size() + 2);
            p[0] = '"';
            std::memcpy(p + 1, s.data(), s.size());
            p[s.size() + 1] = '"';
            size_ += s.size() + 2;
            return;
        }
        escaped(s, clean);
    }

  private:
    static constexpr std::size_t kBlock = 8192;

    // Whether any of 8 bytes is a control character, a quote or a backslash.
    static bool word_needs_escape(const char* p) {
        using namespace byte_words;
        const std::uint64_t w = at(p);
        return (below(w, 0x20) | equal(w, '"') | equal(w, '\\')) != 0;
    }
    static bool needs_escape(char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
    }
    // The bytes before the first that may need an escape.
    static std::size_t clean_prefix(std::string_view s) {
        std::size_t clean = 0;
        while (clean + 8 <= s.size() && !word_needs_escape(s.data() + clean)) clean += 8;
        if (clean + 8 > s.size() && s.size() >= 8 && !word_needs_escape(s.data() + s.size() - 8))
            return s.size();  // what is left is in the last word, which needs none
        while (clean < s.size() && !needs_escape(s[clean])) ++clean;
        return clean;
    }
    // The quoted text with its escapes, the first `clean` bytes needing none.
    void escaped(std::string_view s, std::size_t clean);

    char* room(std::size_t n) {  // n at most kBlock
        if (kBlock - size_ < n) spill();
        return block_ + size_;
    }
    void spill() {
        out_.append(block_, size_);
        size_ = 0;
    }
    std::string& out_;
    std::size_t size_ = 0;
    char block_[kBlock];
};

// A text, a number, or null for what is not known.
template <class T>
void json_value(JsonWriter& out, const std::optional<T>& v) {
    if (!v) {
        out.put("null");
    } else if constexpr (std::is_same_v<T, std::string>) {
        out.string(*v);
    } else {
        out.number(*v);
    }
}

// [item,...] of texts, or of values that may be unknown.
template <class T>
void json_list(JsonWriter& out, const T& items) {
    out.put('[');
    bool first = true;
    for (const auto& item : items) {
        if (!first) out.put(',');
        first = false;
        if constexpr (std::is_same_v<std::decay_t<decltype(item)>, std::string>)
            out.string(item);
        else
            json_value(out, item);
    }
    out.put(']');
}

// {"key":value,...} written field by field. Keys are plain identifiers: none needs an escape.
class JsonObject {
  public:
    explicit JsonObject(JsonWriter& out) : out_(out) { out_.put('{'); }
    ~JsonObject() { out_.put('}'); }
    JsonObject(const JsonObject&) = delete;
    JsonObject& operator=(const JsonObject&) = delete;
    template <std::size_t N>
    JsonWriter& key(const char (&name)[N]) {
        comma();
        out_.put(name);
        out_.put("\":");
        return out_;
    }
    JsonWriter& key(std::string_view name) {
        comma();
        out_.put(name);
        out_.put("\":");
        return out_;
    }
    template <std::size_t N, class T>
    void field(const char (&name)[N], const std::optional<T>& v) {
        json_value(key(name), v);
    }

  private:
    void comma() {
        if (first_)
            out_.put('"');
        else
            out_.put(",\"");
        first_ = false;
    }
    JsonWriter& out_;
    bool first_ = true;
};

// [value,...] written item by item; `separator` goes between them.
class JsonArray {
  public:
    explicit JsonArray(JsonWriter& out, std::string_view separator = ",")
        : out_(out), separator_(separator) {
        out_.put('[');
    }
    ~JsonArray() { out_.put(']'); }
    JsonArray(const JsonArray&) = delete;
    JsonArray& operator=(const JsonArray&) = delete;
    JsonWriter& item() {
        if (!first_) out_.put(separator_);
        first_ = false;
        return out_;
    }

  private:
    JsonWriter& out_;
    std::string_view separator_;
    bool first_ = true;
};

// The text as a JSON string appended to `out`.
void append_json_string(std::string& out, std::string_view text);

}  // namespace kadmar
