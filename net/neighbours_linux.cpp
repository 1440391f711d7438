/*
 * Feeds the kernel's own ARP table to the portable parser.
 */
#include "base/small_file_linux.h"
#include "net/neighbours.h"

namespace kadmar {

Neighbours read_neighbours() {
    return parse_proc_net_arp(read_small_file("/proc/net/arp"));
}

}  // namespace kadmar
