// The message as a document to save: how many pages its laying out for print gives.
#pragma once

#include "ui/doc.h"

namespace ui {

// How many pages Printed gives the message.
int PrintedPages(const Doc& doc);

}  // namespace ui
