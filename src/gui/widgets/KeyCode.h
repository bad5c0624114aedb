#pragma once

namespace bw::KeyCode {

// The classic key codes that KeyDown handlers receive (ListView::keyCodeOf maps Qt's keys to them).
// Letters and digits are their upper-case ASCII codes, as Qt's are; F1 to F24 follow F1 in order.
inline constexpr int Backspace = 8;
inline constexpr int Tab = 9;
inline constexpr int Return = 13;
inline constexpr int Shift = 16;
inline constexpr int Control = 17;
inline constexpr int Alt = 18;
inline constexpr int Escape = 27;
inline constexpr int Space = 32;
inline constexpr int PageUp = 33;
inline constexpr int PageDown = 34;
inline constexpr int End = 35;
inline constexpr int Home = 36;
inline constexpr int Left = 37;
inline constexpr int Up = 38;
inline constexpr int Right = 39;
inline constexpr int Down = 40;
inline constexpr int Insert = 45;
inline constexpr int Delete = 46;
inline constexpr int A = 65;
inline constexpr int F1 = 112;

} // namespace bw::KeyCode
