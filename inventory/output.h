#pragma once
// Where --read's records go, whatever they were read from (a report file or a store): streamed
// as JSON Lines or CSV, or gathered for --latest, the page and the workbook and written once all
// are in.
#include <memory>
#include <optional>
#include <string>

#include "inventory/format.h"
#include "inventory/latest.h"
#include "inventory/page.h"

namespace kadmar {

class RecordOutput {
  public:
    RecordOutput(const WriteBytes& write, const ReadOutput& output, ReadSummary& summary);
    ~RecordOutput();
    RecordOutput(const RecordOutput&) = delete;
    RecordOutput& operator=(const RecordOutput&) = delete;

    // Starts the output (the CSV header, the workbook); false when it cannot be, the reason in
    // the summary.
    bool start();
    // Runs in the order read, numbered from 1 across the inputs. Passed over once a write failed.
    void add(const InventoryRecord& run);
    // Writes the streamed records held back; called before input that may be slow to come.
    // False once a write failed.
    bool flush();
    // The page, the latest records or the workbook; nothing more for a streamed format.
    void finish();
    // The page only: what the last import of a store brought, leading the page.
    Page& page() { return page_; }

  private:
    const WriteBytes& write_;
    const ReadOutput& output_;
    ReadSummary& summary_;
    bool streamed_, xlsx_;
    std::string out_;  // streamed records wait here until a block is full or flush()
    LatestRuns latest_;
    Page page_;
    std::unique_ptr<XlsxFile> book_;
    std::optional<WorkbookBuilder> workbook_;
};

}  // namespace kadmar
