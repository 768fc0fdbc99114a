// Fuzz target: arbitrary bytes as korvane.ini, read at start-up and again,
// with other bytes, by the refresh of a map change.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_host.h"
#include "korvane.h"
#include "mlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kvfuzz::start_host();
    FuzzedDataProvider input(data, size);
    std::string at_start = input.ConsumeRandomLengthString(size);
    std::string at_refresh = input.ConsumeRemainingBytesAsString();

    kvfuzz::fresh_list();
    kvfuzz::set_ini(at_start);
    Plugins->load();
    kvfuzz::check_list();
    kvfuzz::set_ini(at_refresh);
    Plugins->refresh(PT_CHANGELEVEL);
    Plugins->unpause_all();
    kvfuzz::check_list();
    kvfuzz::run_command({"korv", "list"});
    kvfuzz::end_list();
    return 0;
}
