// DOS's drive letters, A: to Z:. DOS numbers the drives from 1 = A (0 is
// the current drive), and drive n's letter is the character 64 + n.
#pragma once

constexpr int kDriveLetters = 26;
// The character before A ('@').
constexpr int kLetterBeforeA = 64;

// The letter of the drive `index` counted from 0 = A; a letter less
// DriveLetter(0) is its index.
constexpr char DriveLetter(int index) { return static_cast<char>(kLetterBeforeA + 1 + index); }
// The drive index of an upper-case `letter`; -1 for any other character.
constexpr int DriveIndexOf(int letter) {
    return letter >= DriveLetter(0) && letter < DriveLetter(kDriveLetters) ? letter - DriveLetter(0)
                                                                           : -1;
}
