// The printed report of the current group: a shaded title box, the four
// columns Device ID, Name, Version and Location, the pane's rows in the
// pane's order, and the page number at the foot of every page.
#include <algorithm>

#include "panes.h"
#include "platform/text.h"
#include "resources.h"

namespace dravik32 {

namespace ui = platform::ui;
using platform::text::to_utf8;

void CUiBrellocListView::MakeDefaultFonts() {
  body_font_ = ui::FontSpec{};
  body_font_.face = text(61472);
  body_font_.height = 100;
  body_font_.weight = 400;
  header_font_ = body_font_;
  header_font_.weight = 700;
  body_choice_ = ui::FontChoice{};
  // The dialog's choice is kept in step with the body font, so the next font dialog opens on the
  // defaults. The height of 100 becomes 100 tenths, which is 10 points.
  body_choice_.face = body_font_.face;
  body_choice_.point_size_tenths = body_font_.height;
  body_choice_.weight = body_font_.weight;
}

void CUiBrellocListView::OnPrinterFont() {
  ui::FontDialogRequest r;
  r.initial = body_choice_;
  r.size_choice = false;
  r.max_size_points = 16;
  r.parent = widget();
  auto choice = ui::font_dialogs().Run(r);
  if (!choice) {
    MakeDefaultFonts();
    return;
  }
  body_choice_ = *choice;
  body_font_.face = choice->face;
  body_font_.height = choice->point_size_tenths;
  body_font_.weight = choice->weight;
  body_font_.italic = choice->italic;
  body_font_.underline = choice->underline;
  body_font_.strike_out = choice->strike_out;
  // The header takes over face, height and style, but its weight is set back to 700, so it stays
  // bold whatever weight was chosen.
  header_font_ = body_font_;
  header_font_.weight = 700;
}

bool CUiBrellocListView::OnPreparePrinting(ui::PrintInfo& info) {
  if (CDomain* g = doc().current_group())
    title_ = ui::format_message(text(61466), {to_utf8(g->name)});
  next_row_ = 0;
  // The same text names the print job and fills the title box of each page.
  info.document_name = title_;
  return DoPreparePrinting(info);
}

void CUiBrellocListView::OnBeginPrinting(ui::PrintContext& dc, ui::PrintInfo& info) {
  // Margins are half an inch in device pixels, whatever the resolution.
  margin_x_ = dc.pixels_per_inch_x() / 2;
  margin_y_ = dc.pixels_per_inch_y() / 2;
  page_width_ = dc.horz_res();
  page_height_ = dc.vert_res();
  // text_height measures the selected font, so each font is selected before its line is measured.
  // The minimum of 1 keeps the division below from dividing by zero.
  dc.SelectFont(header_font_);
  header_line_ = std::max(1, dc.text_height());
  dc.SelectFont(body_font_);
  body_line_ = std::max(1, dc.text_height());
  // Tiny paper or a huge font would leave no room: one row a page then, so
  // the page count stays finite and every row is printed.
  rows_per_page_ = std::max(1, (page_height_ - 4 * margin_y_) / body_line_);
  const int rows = static_cast<int>(this->rows().size());
  // Rounds up: 55 rows at 54 a page give (55 + 53) / 54 = 2 pages. An empty list still gives one
  // page with its headings.
  info.SetMaxPage(std::max(1, (rows + rows_per_page_ - 1) / rows_per_page_));
  info.page_description = text(32849);
}

// Runs before the rows of a page: it measures header_line_ again, which places the first row, and
// leaves the body font selected for them.
void CUiBrellocListView::print_header(ui::PrintContext& dc, const ui::PrintInfo& info) {
  const QRect box(QPoint(margin_x_, margin_y_), QPoint(page_width_ - margin_x_, 2 * margin_y_));
  dc.FillRect(box, QColor(192, 192, 192));
  dc.FrameRect(box, Qt::black, 10, 10);
  dc.SelectFont(header_font_);
  dc.SetBkMode(ui::TRANSPARENT);
  dc.DrawText(title_, box, ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
  header_line_ = std::max(1, dc.text_height());
  const int w = box.width();
  const int g = w / 50;
  const int top = box.bottom() + header_line_ / 2;
  const int bottom = box.bottom() + 2 * header_line_;
  // With w = 6000 the gap g is 120 and the columns start at 0, 1000, 2620 and 3620 from the left
  // margin. OnPrint repeats these formulas, so a change here must be made there too, or the cells
  // leave their headings.
  const int widths[] = {w / 6 - g, w / 4, w / 6 - g, 5 * w / 12};
  const int headings[] = {61467, 61468, 61469, 61470};
  int x = box.left();
  for (int i = 0; i < 4; ++i) {
    dc.DrawText(text(headings[i]), QRect(QPoint(x, top), QPoint(x + widths[i], bottom)),
                ui::DT_LEFT | ui::DT_VCENTER | ui::DT_SINGLELINE);
    x += widths[i] + g;
  }
  // The page number stands in the upper half of the bottom margin.
  const QRect foot(QPoint(margin_x_, page_height_ - margin_y_), QPoint(page_width_ - margin_x_, page_height_ - margin_y_ / 2));
  dc.DrawText(ui::format_message(text(61471), {static_cast<long long>(info.current_page)}), foot,
              ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
  dc.SelectFont(body_font_);
  body_line_ = std::max(1, dc.text_height());
}

void CUiBrellocListView::OnPrint(ui::PrintContext& dc, ui::PrintInfo& info) {
  print_header(dc, info);
  const std::vector<CDeviceRecord*> all = rows();
  // Worked out from the page number, which counts from 1, and not from next_row_, so pages may be
  // printed in any order. With 54 rows a page, page 3 starts at index 108.
  const size_t first = static_cast<size_t>(info.current_page - 1) * static_cast<size_t>(rows_per_page_);
  const size_t end = std::min(all.size(), first + static_cast<size_t>(rows_per_page_));
  const int w = page_width_ - 2 * margin_x_;
  const int g = w / 50;
  const int widths[] = {w / 6 - g, w / 4, w / 6 - g, 5 * w / 12};
  for (size_t i = first; i < end; ++i) {
    const CDeviceRecord* r = all[i];
    // Starts two margins and two header lines down, level with the lower edge of the headings.
    const int top = (margin_y_ + header_line_) * 2 + static_cast<int>(i - first) * body_line_;
    const std::string cells[] = {to_utf8(r->id()), to_utf8(r->display_name()), to_utf8(r->version()),
                                 to_utf8(r->location_text())};
    int x = margin_x_;
    for (int c = 0; c < 4; ++c) {
      // DT_NOCLIP lets a long text run on past its column instead of being cut off.
      dc.DrawText(cells[c], QRect(x, top, widths[c], body_line_),
                  ui::DT_LEFT | ui::DT_VCENTER | ui::DT_SINGLELINE | ui::DT_NOCLIP);
      x += widths[c] + g;
    }
  }
  next_row_ = end;
}

}  // namespace dravik32
