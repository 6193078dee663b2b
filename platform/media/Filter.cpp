/*
 * Keeps a filter's pins and hands them out as shared pointers that own the filter, not the pin.
 * Pins live exactly as long as their filter, retired ones included, and connections between them
 * are plain pointers that the destructor has to undo.
 */
#include "platform/media/Filter.h"

#include "platform/media/FilterGraph.h"

#include <algorithm>

namespace platform::media {

Filter::Filter(QString name) : m_strName(std::move(name)) {}

Filter::~Filter() {
    // No peer may keep pointing at a pin that goes away with this filter.
    for (auto* list : {&m_pins, &m_retiredPins})
        for (auto& pin : *list)
            if (pin->m_pPeer) {
                // Links can be one-sided, as a graph may disconnect one end only; a peer since
                // linked elsewhere keeps its new link.
                if (pin->m_pPeer->m_pPeer == pin.get())
                    pin->m_pPeer->m_pPeer = nullptr;
                pin->m_pPeer = nullptr;
            }
}

std::vector<std::shared_ptr<Pin>> Filter::EnumPins() const {
    std::vector<std::shared_ptr<Pin>> pins;
    // Empty unless a shared_ptr owns the filter, so a constructor gets no pins from here.
    auto self = weak_from_this().lock();
    if (!self)
        return pins;
    pins.reserve(m_pins.size());
    for (const auto& pin : m_pins)
        pins.emplace_back(self, pin.get());
    return pins;
}

Pin& Filter::AddPin(PinDirection direction, QString name) {
    m_pins.push_back(std::make_unique<Pin>(*this, direction, std::move(name)));
    // The reference survives growth of the list, since each pin is allocated separately.
    return *m_pins.back();
}

void Filter::RetirePin(Pin& pin) {
    auto it = std::find_if(m_pins.begin(), m_pins.end(),
                           [&](const std::unique_ptr<Pin>& p) { return p.get() == &pin; });
    if (it == m_pins.end())
        return;
    m_retiredPins.push_back(std::move(*it));
    m_pins.erase(it);
}

std::shared_ptr<Pin> Filter::Share(Pin& pin) {
    auto self = weak_from_this().lock();
    return self ? std::shared_ptr<Pin>(self, &pin) : nullptr;
}

void Filter::ReportRendered() {
    if (m_pGraph)
        m_pGraph->RendererFinished(*this);
}

} // namespace platform::media
