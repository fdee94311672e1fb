#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/records/ServiceNode.h"

namespace records {

// The node list as the program keeps it between refreshes.
class NodeListResult final {
public:
    // Reads the body of a node-list reply. True when the service answered with success;
    // then nodes holds the reply's nodes in reply order. False leaves nodes exactly as
    // they were, so a broken reply never yields a partial list; msg then holds the
    // service's text of a refusal ("ret" other than 1 with a text "msg") or the fixed
    // failure text of a reply that cannot be read.
    bool Parse(std::string_view reply);

    // Sets default_node_name to the least-loaded node in "hk" that has at least one
    // user, among the nodes the core configuration gets an entry for (NodesWithEntries).
    // Ties go to the earlier node. When none qualifies, the previous name stays only if
    // such a node still has it; otherwise the name becomes empty.
    void PickDefaultNode();

    // The name of the node the core routes through when nothing was selected on it: the
    // first node with an entry (the first member of the group); empty when none has one.
    std::string FirstNodeWithEntry() const;

    std::u16string msg;
    std::vector<ServiceNode> nodes;
    std::string default_node_name;
};

} // namespace records
