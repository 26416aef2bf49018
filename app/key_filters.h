// The character rules of the save panel's number fields, decided per key press.
#pragma once

#include <QString>

// The resolution field takes no typed character but digits (keys that type nothing, such as
// editing and cursor keys, are let by before this is asked).
bool ppiKeyAccepted(QChar character);

// The bit-rate field: editing and cursor keys pass, then digits and one decimal separator
// ("." or ","), at most 62 characters in all.
bool bitrateKeyAccepted(int key, QChar character, const QString& fieldText);

// Character sets that also bound what can be pasted into the two fields.
inline constexpr const char* kPpiCharacters = "0123456789";
inline constexpr const char* kBitrateCharacters = ".,0123456789";
