/*
 * Installs every product the listing marks as available or updatable, one at a time in index
 * order, calling the watch's optional hooks around each one. The first lookup or install that
 * fails ends the run with its error, and the outcomes gathered before it are not returned.
 */
#include "installer/engine/engine.hpp"

namespace vokra_daxel {

std::vector<QueuedProduct> install_queue(const std::vector<Row>& rows) {
    std::vector<QueuedProduct> queue;
    for (const Row& row : rows)
        if (row.state == RowState::UpdateAvailable || row.state == RowState::Available)
            queue.push_back(QueuedProduct{row.id, row.name});
    return queue;
}

Result<std::vector<Outcome>> Engine::install_all(const InstallWatch& watch) {
    if (!index) return std::unexpected(Error{Error::NoIndex{}});
    const std::vector<QueuedProduct> queue = install_queue(collect_rows(*this));
    std::vector<Outcome> outcomes;
    for (std::size_t place = 0; place < queue.size(); ++place) {
        // The step holds the product, its place counted from zero and the queue's size: the second
        // of three products is place 1, total 3.
        const InstallStep step{queue[place], place, queue.size()};
        if (watch.before) watch.before(step);
        TRY_ASSIGN(const vokra_daxel_index::Product* product, find_by_id(step.product.id));
        TRY_ASSIGN(Outcome outcome, install_product(*product, std::nullopt));
        if (watch.after) watch.after(step, outcome);
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

}  // namespace vokra_daxel
