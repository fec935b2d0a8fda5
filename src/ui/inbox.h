// The inbox: the front page with the masthead, one tab per account, the mailbox button, a page of
// message rows and a footer that pages through them or, in selection mode, offers DELETE. Beside
// it, the two list screens that share one look: the mailbox chooser and the menu of actions.
#pragma once

#include <absl/time/time.h>

#include <string>
#include <vector>

#include "ui/ui.h"

namespace ui {

// One message of the list.
struct Row {
  std::string From;
  std::string Subject;
  std::string Snippet;
  absl::Time Date;  // the zero (default) time when the message has none
  bool Unread = false;
  bool Attach = false;
  bool Answered = false;  // a reply went out, from the tablet or elsewhere
  std::vector<std::string> Labels;
  bool Picked = false;
};

// What the inbox shows; filled by the application on every redraw.
struct InboxView {
  std::vector<std::string> Accounts;
  int Tab = 0;
  std::vector<Row> Rows;
  int Page = 0;
  absl::Time Checked;  // the zero (default) time when never checked
  absl::Time Now;
  absl::TimeZone Loc;  // the zone the dates are shown in (Now's zone)
  std::string Status;  // what went wrong, drawn in red
  std::string News;    // what merely happened (a deletion, replies waiting), in the normal ink
  bool Loading = false;
  std::vector<std::string> Empty;
  std::string Label;
  bool ShowLabel = false;
  // The account's server keeps folders rather than Gmail's labels: the mailbox button says
  // "Folder:" instead of "Label:".
  bool Folders = false;
  bool CanSelect = false;
  bool CanWrite = false;  // WRITE is offered: the account can send
  bool Selecting = false;
  int Ticked = 0;
  bool Confirm = false;
  bool Busy = false;
};

// Every rectangle of the inbox a tap is tested against; one not drawn stays all zeros.
struct InboxLayout {
  std::vector<Rect> Tabs;
  Rect Box;
  Rect Accounts;
  Rect Select;
  Rect Cancel;
  Rect Delete;
  std::vector<Rect> Rows;
  std::vector<int> Index;  // for each of Rows, the index of its message in InboxView::Rows
  Rect Refresh;
  Rect Exit;
  Rect Settings;
  Rect Write;
  Rect Prev;
  Rect Next;
  int Pages = 1;
};

// One mailbox of the chooser.
struct LabelRow {
  std::string Name;      // the mailbox's display label
  bool Current = false;  // it is the mailbox the inbox shows
  bool BuiltIn = false;  // one of the server's special mailboxes
};

// The rectangles of the mailbox chooser.
struct LabelsLayout {
  Rect Back;
  std::vector<Rect> Rows;
  std::vector<int> Index;  // for each of Rows, the index of its entry in the caller's list
  Rect Prev;
  Rect Next;
  int Pages = 1;
};

// One action of a menu. Done and Bad look the same: either marks the row and reddens Sub.
struct MenuRow {
  std::string Title;
  std::string Sub;  // the explanation, or the action's last result
  bool Done = false;
  bool Bad = false;
};

// The rectangles of a menu: BACK and one row per action, in the caller's order.
struct MenuLayout {
  Rect Back;
  std::vector<Rect> Rows;
};

}  // namespace ui
