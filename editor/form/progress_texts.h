// The texts the main window's progress display shows while a command runs. The window opens wide
// enough for the widest of them beside its whole tool bar.
#pragma once

#include <array>

inline constexpr char kProgressReading[] = "Чтение...";
inline constexpr char kProgressWriting[] = "Запись...";
inline constexpr char kProgressConnecting[] = "Подключение...";
inline constexpr char kProgressLoading[] = "Загрузка...";
inline constexpr char kProgressReadingTerminal[] = "Чтение параметров из терминала...";

inline constexpr std::array<const char*, 5> kProgressTexts = {kProgressReading, kProgressWriting,
                                                              kProgressConnecting, kProgressLoading,
                                                              kProgressReadingTerminal};
