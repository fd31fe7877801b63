// Cases of the drive-list parser: a command text (upper case, options
// gone), the drive count, the drive list it gives and the notices it prints,
// as the bytes of redirected output. Plain data, so a freestanding test
// program can use the table as well as the native tests.
#pragma once

struct DriveListCase {
    const char* name;
    const char* commandText;
    int driveCount;
    const char* driveList;
    // Each notice is a line end (the empty line before it), the notice and a
    // line end.
    const char* notices;
    // The background of each notice in order: 'Y' for 15,14 (repaired),
    // 'R' for 15,4 (unrecoverable).
    const char* noticeColours;
};

#define KOBAL_REPAIR(before, after) "\r\n* Invalid Format:" before " Recovered:" after " *\r\n"
#define KOBAL_UNRECOVERABLE(token) "\r\n* Invalid Format:" token " Unrecoverable *\r\n"

inline constexpr DriveListCase kDriveListCases[] = {
    // Letters and runs of letters.
    {"single_letter", "C", 5, "C", "", ""},
    {"run_of_letters", "CDE", 5, "CDE", "", ""},
    {"letters_beyond_last_drive", "XYZ", 5, "XYZ", "", ""},
    {"repeated_letters_once", "E C-D C", 5, "ECD", "", ""},
    {"range_then_letters", "C C-E", 5, "CDE", "", ""},
    {"non_letters_skipped", "C3D/X", 5, "CDX", "", ""},
    {"no_usable_letter", "123", 5, "", "", ""},
    {"lower_case_is_no_letter", "cd", 5, "", "", ""},
    {"bytes_above_127_skipped",
     "\x80"
     "C\xFF"
     "D\xE9",
     5, "CD", "", ""},
    {"tab_is_part_of_a_token", "C\tD", 5, "CD", "", ""},
    // Spaces.
    {"arguments_after_options", "CD E F-G ", 5, "CDEFG", "", ""},
    {"leading_space_leaves_token_one_empty", " C", 5, "C", "", ""},
    {"index_past_the_end", " C ", 5, "C", "", ""},
    {"alternating_past_the_end", " C D E ", 5, "CDE", "", ""},
    {"runs_of_spaces", "   C    D  ", 5, "CD", "", ""},
    {"only_spaces", "   ", 5, "", "", ""},
    // Ranges.
    {"range_up", "C-E", 5, "CDE", "", ""},
    {"range_down", "E-C", 5, "EDC", "", ""},
    {"range_of_one_letter", "C-C", 5, "C", "", ""},
    {"range_whole_alphabet", "A-Z", 5, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "", ""},
    {"range_whole_alphabet_down", "Z-A", 5, "ZYXWVUTSRQPONMLKJIHGFEDCBA", "", ""},
    {"ranges_overlap", "A-C B-E", 5, "ABCDE", "", ""},
    // Open ends.
    {"open_upper_end", "C-", 5, "CDE", KOBAL_REPAIR("C-", "C-E"), "Y"},
    {"open_lower_end", "-C", 5, "ABC", KOBAL_REPAIR("-C", "A-C"), "Y"},
    {"open_upper_end_past_last_drive", "G-", 5, "GFE", KOBAL_REPAIR("G-", "G-E"), "Y"},
    {"open_upper_end_at_z", "X-", 26, "XYZ", KOBAL_REPAIR("X-", "X-Z"), "Y"},
    {"open_end_then_bad_first", "1-", 5, "", KOBAL_REPAIR("1-", "1-E") KOBAL_UNRECOVERABLE("1-E"),
     "YR"},
    {"double_dash", "--", 5, "", KOBAL_REPAIR("--", "--E") KOBAL_UNRECOVERABLE("--E"), "YR"},
    {"open_end_without_drives", "C-", 0, "", KOBAL_REPAIR("C-", "C-@") KOBAL_UNRECOVERABLE("C-@"),
     "YR"},
    {"open_end_past_z", "Y-", 30, "", KOBAL_REPAIR("Y-", "Y-^") KOBAL_UNRECOVERABLE("Y-^"), "YR"},
    // The last drive letter is one byte: 64 + 255 keeps its low byte, 3Fh.
    {"open_end_with_255_drives", "C-", 255, "",
     KOBAL_REPAIR("C-", "C-?") KOBAL_UNRECOVERABLE("C-?"), "YR"},
    // Unrecoverable ranges: the notice shows the whole token.
    {"bad_last_end", "CE-", 5, "", KOBAL_UNRECOVERABLE("CE-"), "R"},
    {"digit_end", "C-9", 5, "", KOBAL_UNRECOVERABLE("C-9"), "R"},
    {"lone_dash", "-", 5, "", KOBAL_UNRECOVERABLE("-"), "R"},
    {"long_token_bad_end", "C-D-", 5, "", KOBAL_UNRECOVERABLE("C-D-"), "R"},
    {"lower_case_range", "c-e", 5, "", KOBAL_UNRECOVERABLE("c-e"), "R"},
    {"bad_range_does_not_stop_others", "C-9 D", 5, "D", KOBAL_UNRECOVERABLE("C-9"), "R"},
    // The length rule: only the two ends count.
    {"range_with_middle", "C-E-G", 5, "CDEFG", "\r\n* Invalid Format:C-E-G Recovered:C-G *\r\n",
     "Y"},
    {"range_of_runs", "AB-CD", 5, "ABCD", "\r\n* Invalid Format:AB-CD Recovered:A-D *\r\n", "Y"},
    {"range_without_middle_dash", "C9-E", 5, "CDE", "\r\n* Invalid Format:C9-E Recovered:C-E *\r\n",
     "Y"},
    // The default list.
    {"default_list", "", 5, "ABCDE", "", ""},
    {"default_list_no_drives", "", 0, "", "", ""},
    {"default_list_26_drives", "", 26, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "", ""},
    // Characters past Z are no drive letters: the list stops at Z.
    {"default_list_past_z", "", 40, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "", ""},
};

#undef KOBAL_REPAIR
#undef KOBAL_UNRECOVERABLE
