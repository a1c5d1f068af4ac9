#pragma once
// A row's place in a table: its section and its row within the section.

#include "uikit/UIView.h"

#include <compare>

class NSIndexPath {
public:
    static NSIndexPath indexPathForRow(NSInteger row, NSInteger inSection) { return NSIndexPath(inSection, row); }

    NSIndexPath() = default;
    NSIndexPath(NSInteger section, NSInteger row) : m_section(section), m_row(row) {}

    NSInteger section() const { return m_section; }
    NSInteger row() const { return m_row; }

    // Section first, then row: the order rows appear in.
    auto operator<=>(const NSIndexPath&) const = default;

private:
    NSInteger m_section = 0;
    NSInteger m_row = 0;
};
