#pragma once
// Where the builders below the report run hand their finished lines: the run's report (the
// writer) or a test's list. The view is the one the lines' messages and progress go to.
#include "base/text.h"
#include "base/view.h"

namespace kadmar {

class ReportLines {
  public:
    virtual void write(TextView line) = 0;
    virtual View& view() = 0;

  protected:
    ~ReportLines() = default;
};

}  // namespace kadmar
