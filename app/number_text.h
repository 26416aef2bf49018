// Numbers as the window shows and reads them, in the user's number format.
#pragma once

#include <QString>

// The shortest text that reads back as the same value, with the locale's decimal separator ("1.3").
QString floatText(double value);

// The WSQ bit rate typed into the save panel; text that is not a number in the user's format gives 0.75.
double bitrateFromText(const QString& text);

// The resolution typed into the save panel, a decimal integer; anything else gives 500.
int ppiFromText(const QString& text);
