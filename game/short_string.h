// SPDX-License-Identifier: MIT
// A byte string of fixed capacity: assigning a longer text keeps its first
// N characters, so every length limit of the game holds by type.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace pf {

template <size_t N>
class ShortString {
 public:
  ShortString() = default;
  ShortString(std::string_view text) { assign(text); }    // NOLINT: implicit by design
  ShortString(const char* text) { assign(text); }         // NOLINT
  ShortString(const std::string& text) { assign(text); }  // NOLINT

  void assign(std::string_view text) {
    len_ = std::min(text.size(), N);
    std::copy_n(text.begin(), len_, data_.begin());
  }
  ShortString& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  ShortString& operator=(const char* text) {
    assign(text);
    return *this;
  }
  ShortString& operator=(const std::string& text) {
    assign(text);
    return *this;
  }

  static constexpr size_t capacity() { return N; }
  size_t size() const { return len_; }
  bool empty() const { return len_ == 0; }
  // 0-based access; position i of the game's 1-based texts is [i - 1].
  char& operator[](size_t i) { return data_[i]; }
  char operator[](size_t i) const { return data_[i]; }

  // Appends what fits.
  void append(std::string_view text) {
    size_t n = std::min(text.size(), N - len_);
    std::copy_n(text.begin(), n, data_.begin() + len_);
    len_ += n;
  }
  void push_back(char c) { append(std::string_view(&c, 1)); }
  // Removes the character at 0-based position i.
  void erase(size_t i) {
    if (i >= len_) return;
    std::copy(data_.begin() + i + 1, data_.begin() + len_, data_.begin() + i);
    --len_;
  }
  size_t find(char c) const { return view().find(c); }

  std::string_view view() const { return std::string_view(data_.data(), len_); }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }  // NOLINT

  friend bool operator==(const ShortString& a, const ShortString& b) {
    return a.view() == b.view();
  }
  friend bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }

 private:
  std::array<char, N> data_{};
  size_t len_ = 0;
};

}  // namespace pf
