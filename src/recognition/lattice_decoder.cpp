/*
 * Picks one reading per cut of a text line by treating the cuts as a lattice. Each cut follows the
 * cuts ending at the nearest column left of its start, and the best path is the one with the
 * highest width-weighted mean score. Both overloads copy the records, drop cuts without readings,
 * group them into positions by last column and run a forward pass that keeps each node's best mean
 * from the start. The plain overload then searches backward from an end sentinel for up to five
 * complete paths. The context overload adds a language-model term per edge and follows back
 * pointers.
 */
#include "recognition/lattice_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "recognition/char_language_model.h"

namespace velmora {

namespace {

// Marks a node that no kept edge reached. It is tested with <=, so any value at or below it counts
// as unreachable.
constexpr double kUnreachable = -1e18;
// Per position only the ten best edges survive, and a node that none of them ends at stays
// unreachable.
constexpr size_t kKeptEdges = 10;
constexpr size_t kPaths = 5;

struct Node {
    std::string text;
    double score = 0;
    int record = -1;
    int position = 0;   // -1 "<s>", -2 "</s>"
    double weight = 1;  // how many nodes it counts as (see DecodeLattice)
    double avg = kUnreachable;
    double count = 0;  // nodes on the best path up to and including this one
    std::vector<int> predecessors;
};

struct PartialPath {
    std::vector<int> nodes;  // from the end back towards the start
    double sum = 0;          // node scores on the path so far, weighted
    double count = 0;
    double rating = 0;
};

int LastColumn(const CutRecord& r) { return r.rect.x + r.rect.width - 1; }

}  // namespace

// Takes the records by value, so the filtering, score scaling and sorting below never touch the
// caller's records. Returns an empty string, with path cleared, when no cut has a reading or no
// complete path is found.
std::string DecodeLattice(std::vector<CutRecord> records, int characterWidth,
                          std::vector<DecodedCut>* path) {
    if (path) {
        path->clear();
    }
    // A cut that could not be rated has no reading and takes no position.
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const CutRecord& r) { return r.nodes.empty(); }),
                  records.end());
    if (records.empty()) {
        return {};
    }
    for (CutRecord& r : records) {
        for (LatticeNode& n : r.nodes) {
            // Scores are scaled by ten here and the reported path divides them back, so DecodedCut
            // scores stay on the caller's scale.
            n.score *= 10;
        }
    }
    // The sort is stable, so cuts ending at one column keep their input order, which fixes the
    // node order within a position.
    std::stable_sort(records.begin(), records.end(), [](const CutRecord& a, const CutRecord& b) {
        return LastColumn(a) < LastColumn(b);
    });
    // Positions by distinct last column.
    std::vector<int> positionOf(records.size());
    std::vector<int> positionLast;
    for (size_t i = 0; i < records.size(); ++i) {
        if (positionLast.empty() || positionLast.back() != LastColumn(records[i])) {
            positionLast.push_back(LastColumn(records[i]));
        }
        positionOf[i] = static_cast<int>(positionLast.size()) - 1;
    }
    int firstColumn = std::numeric_limits<int>::max();
    for (const CutRecord& r : records) {
        firstColumn = std::min(firstColumn, r.rect.x);
    }
    // Graph: node 0 "<s>", node 1 "</s>", then the records' nodes.
    std::vector<Node> nodes(2);
    nodes[0].position = -1;
    nodes[0].avg = 0;
    nodes[0].count = 0;
    nodes[1].position = -2;
    std::vector<std::vector<int>> atPosition(positionLast.size());
    std::vector<int> predecessorPosition(records.size(), -1);
    for (size_t i = 0; i < records.size(); ++i) {
        // Cuts starting at the leftmost column hang from "<s>". So do cuts that no position ends
        // before, since the lower_bound below then yields -1.
        if (records[i].rect.x != firstColumn) {
            // The position whose last column is the largest still left of
            // this cut.
            const auto it =
                std::lower_bound(positionLast.begin(), positionLast.end(), records[i].rect.x);
            // Example: with positions ending at 9, 19 and 29, a cut starting at column 20 follows
            // position 1, and one starting at 15 follows position 0, skipping columns 10..14 at no
            // cost.
            predecessorPosition[i] = static_cast<int>(it - positionLast.begin()) - 1;
        }
        for (const LatticeNode& n : records[i].nodes) {
            Node node;
            node.text = n.text;
            node.score = n.score;
            node.record = static_cast<int>(i);
            // A cut wider than a character counts as many nodes as it is
            // characters wide. Counted once, a rejected cut across two
            // characters would outscore both characters read fairly well,
            // and the path that reads them would lose to the one that drops
            // them.
            if (characterWidth > 0) {
                // Example: a 60-pixel cut with characterWidth 30 weighs 2, so its score counts
                // twice in every mean.
                node.weight =
                    std::max(1.0, static_cast<double>(records[i].rect.width) / characterWidth);
            }
            node.position = positionOf[i];
            atPosition[positionOf[i]].push_back(static_cast<int>(nodes.size()));
            nodes.push_back(node);
        }
    }
    {
        // Walks the records and readings in the same order the loop above pushed them. This keeps
        // next equal to each reading's node index, starting after the two sentinels.
        size_t next = 2;
        for (size_t i = 0; i < records.size(); ++i) {
            for (size_t k = 0; k < records[i].nodes.size(); ++k, ++next) {
                const int p = predecessorPosition[i];
                if (p < 0) {
                    nodes[next].predecessors.push_back(0);
                } else {
                    nodes[next].predecessors = atPosition[p];
                }
            }
        }
    }
    if (!atPosition.empty()) {
        // Only cuts ending at the rightmost column can end a path. atPosition is never empty here
        // because records is not.
        nodes[1].predecessors = atPosition.back();
    }
    // Forward pass: best average score of any path from "<s>" to each node.
    for (const std::vector<int>& members : atPosition) {
        struct Edge {
            double score;
            int from, to;
        };
        std::vector<Edge> edges;
        for (int v : members) {
            for (int u : nodes[v].predecessors) {
                if (nodes[u].avg <= kUnreachable) {
                    continue;
                }
                // Extends u's best mean by v. Example: u with count 2 and mean 6, and v with
                // weight 1 and score 9, give (12 + 9) / 3 = 7.
                const double s =
                    (nodes[u].count * nodes[u].avg + nodes[v].weight * nodes[v].score) /
                    (nodes[u].count + nodes[v].weight);
                edges.push_back({s, u, v});
            }
        }
        std::stable_sort(edges.begin(), edges.end(),
                         [](const Edge& a, const Edge& b) { return a.score > b.score; });
        if (edges.size() > kKeptEdges) {
            edges.resize(kKeptEdges);
        }
        for (const Edge& e : edges) {
            if (nodes[e.to].avg <= kUnreachable) {  // the first is the best
                nodes[e.to].avg = e.score;
                nodes[e.to].count = nodes[e.from].count + nodes[e.to].weight;
            }
        }
    }
    // Backward best-first search from "</s>". A partial path's rating is the
    // mean over the whole path it promises: its own nodes plus the best
    // forward path to its frontier.
    auto rate = [&nodes](PartialPath& p) {
        const Node& frontier = nodes[p.nodes.back()];
        if (frontier.avg <= kUnreachable) {
            p.rating = kUnreachable;
            return;
        }
        const double total = p.count + frontier.count;
        p.rating = total > 0 ? (p.sum + frontier.count * frontier.avg) / total : 0;
    };
    std::vector<PartialPath> open(1);
    open[0].nodes = {1};
    open[0].rating = 0;  // "</s>" itself carries no score
    std::vector<PartialPath> complete;
    // Stops after five complete paths, when nothing is left open, or when the best open path is
    // unreachable.
    while (!open.empty() && complete.size() < kPaths) {
        auto best = std::max_element(
            open.begin(), open.end(),
            [](const PartialPath& a, const PartialPath& b) { return a.rating < b.rating; });
        PartialPath partial = *best;
        open.erase(best);
        if (partial.rating <= kUnreachable) {
            break;
        }
        for (int u : nodes[partial.nodes.back()].predecessors) {
            PartialPath next = partial;
            next.nodes.push_back(u);
            // Reaching "<s>" completes the path, and its final rating is the plain weighted mean
            // of the node scores gathered.
            if (u == 0) {
                next.rating = next.count > 0 ? next.sum / next.count : 0;
                complete.push_back(next);
                continue;
            }
            next.sum += nodes[u].weight * nodes[u].score;
            next.count += nodes[u].weight;
            rate(next);
            open.push_back(std::move(next));
        }
        // Open paths beyond the remaining slots are dropped. Example: with two complete paths,
        // only the three best-rated open paths stay.
        const size_t room = kPaths - std::min(kPaths, complete.size());
        if (open.size() > room) {
            std::stable_sort(
                open.begin(), open.end(),
                [](const PartialPath& a, const PartialPath& b) { return a.rating > b.rating; });
            open.resize(room);
        }
    }
    if (complete.empty()) {
        return {};
    }
    // Completed paths are compared on their own weighted means, not on the estimates that ordered
    // the search.
    const auto best = std::max_element(
        complete.begin(), complete.end(),
        [](const PartialPath& a, const PartialPath& b) { return a.rating < b.rating; });
    std::string text;
    for (auto it = best->nodes.rbegin(); it != best->nodes.rend(); ++it) {
        if (*it >= 2) {
            text += nodes[*it].text;
            if (path) {
                path->push_back(
                    {nodes[*it].text, records[nodes[*it].record].rect, nodes[*it].score / 10});
            }
        }
    }
    return text;
}

namespace {

// Edges kept per position with context: every cut carries several readings.
constexpr size_t kKeptEdgesWithContext = 60;

}  // namespace

// Uses the same positions and weights as the plain overload, but each node keeps one back pointer.
// The result is therefore the single best-mean path, not the best of a few searched paths.
std::string DecodeLattice(std::vector<CutRecord> records, int characterWidth,
                          const LatticeContext& context, std::vector<DecodedCut>* path) {
    if (path) {
        path->clear();
    }
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const CutRecord& r) { return r.nodes.empty(); }),
                  records.end());
    if (records.empty()) {
        return {};
    }
    std::stable_sort(records.begin(), records.end(), [](const CutRecord& a, const CutRecord& b) {
        return LastColumn(a) < LastColumn(b);
    });
    std::vector<int> positionOf(records.size());
    std::vector<int> positionLast;
    for (size_t i = 0; i < records.size(); ++i) {
        if (positionLast.empty() || positionLast.back() != LastColumn(records[i])) {
            positionLast.push_back(LastColumn(records[i]));
        }
        positionOf[i] = static_cast<int>(positionLast.size()) - 1;
    }
    int firstColumn = std::numeric_limits<int>::max();
    for (const CutRecord& r : records) {
        firstColumn = std::min(firstColumn, r.rect.x);
    }
    struct CNode {
        std::string text;
        double score = 0;
        int record = -1;
        double weight = 1;
        int predecessorPosition = -1;  // -1: "<s>"
        double avg = kUnreachable;
        double count = 0;
        int best = -1;  // best predecessor node, -1 "<s>"
    };
    std::vector<CNode> nodes;
    std::vector<std::vector<int>> atPosition(positionLast.size());
    for (size_t i = 0; i < records.size(); ++i) {
        int predecessor = -1;
        if (records[i].rect.x != firstColumn) {
            const auto it =
                std::lower_bound(positionLast.begin(), positionLast.end(), records[i].rect.x);
            predecessor = static_cast<int>(it - positionLast.begin()) - 1;
        }
        for (const LatticeNode& n : records[i].nodes) {
            CNode node;
            node.text = n.text;
            node.score = 10 * n.score;
            node.record = static_cast<int>(i);
            if (characterWidth > 0) {
                node.weight =
                    std::max(1.0, static_cast<double>(records[i].rect.width) / characterWidth);
            }
            node.predecessorPosition = predecessor;
            atPosition[positionOf[i]].push_back(static_cast<int>(nodes.size()));
            nodes.push_back(std::move(node));
        }
    }
    // Context is measured against a probability of 1/3000. A pair the model rates more likely
    // raises the score, and a less likely one lowers it. Example: log(1/300) - log(1/3000) ≈ 2.3,
    // times context.weight.
    const double reference = std::log(1.0 / 3000);
    auto contextScore = [&](const std::string& previous, const std::string& next) {
        // Without a model, or with weight 0, the context term is zero and only the readings' own
        // scores count.
        if (!context.model || context.weight == 0) {
            return 0.0;
        }
        return context.weight * (context.model->LogProb(previous, next) - reference);
    };
    for (const std::vector<int>& members : atPosition) {
        struct Edge {
            double score;
            int from, to;
        };
        std::vector<Edge> edges;
        for (int v : members) {
            const CNode& node = nodes[v];
            if (node.predecessorPosition < 0) {
                // A first node's score, with the context from an empty previous text, becomes its
                // mean outright, and its count becomes its own weight.
                const double s = node.score + contextScore("", node.text);
                edges.push_back({s, -1, v});
                continue;
            }
            for (int u : atPosition[node.predecessorPosition]) {
                if (nodes[u].avg <= kUnreachable) {
                    continue;
                }
                // Context joins the node's score before averaging, so it is weighted by the cut's
                // width just as the score is.
                const double s = node.score + contextScore(nodes[u].text, node.text);
                const double mean = (nodes[u].count * nodes[u].avg + node.weight * s) /
                                    (nodes[u].count + node.weight);
                edges.push_back({mean, u, v});
            }
        }
        std::stable_sort(edges.begin(), edges.end(),
                         [](const Edge& a, const Edge& b) { return a.score > b.score; });
        // Pruning counts all edges of the position together. A node outside the 60 best stays
        // unreachable and cannot lie on the result.
        if (edges.size() > kKeptEdgesWithContext) {
            edges.resize(kKeptEdgesWithContext);
        }
        for (const Edge& e : edges) {
            CNode& to = nodes[e.to];
            if (to.avg <= kUnreachable) {
                to.avg = e.score;
                // Only the back pointer of the first, best edge is kept, which lets the walk below
                // rebuild the path without a search.
                to.best = e.from;
                to.count = (e.from < 0 ? 0 : nodes[e.from].count) + to.weight;
            }
        }
    }
    int end = -1;
    // If no node at the last position is reachable, end stays -1, the walk adds nothing and the
    // result is empty.
    for (int v : atPosition.back()) {
        if (nodes[v].avg > kUnreachable && (end < 0 || nodes[v].avg > nodes[end].avg)) {
            end = v;
        }
    }
    std::vector<int> chosen;
    // A best of -1 marks a node hanging from "<s>" and ends the walk. Nodes come out last first,
    // hence the reversed loop below.
    for (int v = end; v >= 0; v = nodes[v].best) {
        chosen.push_back(v);
    }
    std::string text;
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
        text += nodes[*it].text;
        if (path) {
            // The reported score is the reading's own score, without the context term.
            path->push_back(
                {nodes[*it].text, records[nodes[*it].record].rect, nodes[*it].score / 10});
        }
    }
    return text;
}

}  // namespace velmora
