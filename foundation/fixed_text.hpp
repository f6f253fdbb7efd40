// Fixed-length text fields: N characters, zero bytes until first assigned, then blank-padded.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace suite {

template <int N>
struct FixedText {
  std::array<char, N> c{};

  FixedText() = default;
  FixedText(std::string_view s) { assign(s); }  // NOLINT: texts are built from literals freely

  // Cut or blank-pad `s` to N characters.
  void assign(std::string_view s) {
    for (int i = 0; i < N; ++i) c[i] = i < static_cast<int>(s.size()) ? s[i] : ' ';
  }
  // Equal to `s` blank-padded to N characters (a field of zero bytes equals no text).
  bool is(std::string_view s) const {
    for (int i = 0; i < N; ++i)
      if (c[i] != (i < static_cast<int>(s.size()) ? s[i] : ' ')) return false;
    return true;
  }
  bool operator==(const FixedText&) const = default;
  std::string_view view() const { return {c.data(), static_cast<size_t>(N)}; }
  std::string str() const { return std::string(view()); }
};

// `s` without trailing blanks.
inline std::string_view trimmed(std::string_view s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

// `s` cut or blank-padded to `width` characters.
inline std::string padded(std::string_view s, size_t width) {
  std::string out(s.substr(0, std::min(s.size(), width)));
  out.resize(width, ' ');
  return out;
}

}  // namespace suite
