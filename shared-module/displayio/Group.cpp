// Group membership, transforms handed down the tree, hiding, change collection and top-down compositing.
#include "shared-module/displayio/Group.h"

#include "py/objlist.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Group.h"
#include "shared-bindings/displayio/TileGrid.h"
#include "shared-module/displayio/TileGrid.h"
#include "shared-module/displayio/draw_protocol.h"

// Returns null for values that are not heap objects, and for types whose protocol slot is empty or
// holds another protocol. The name check is what makes the cast usable, as the slot itself carries
// no type.
const displayio_draw_protocol_t *displayio_get_draw_protocol(hv_obj_t obj) {
    if (!hv_obj_is_obj(obj)) {
        return nullptr;
    }
    const displayio_draw_protocol_t *p =
        (const displayio_draw_protocol_t *)HV_OBJ_TYPE_GET_SLOT_OR_NULL(hv_obj_get_type(obj), protocol);
    return p != nullptr && p->name == HV_QSTR_protocol_draw ? p : nullptr;
}

namespace {

// `other` marks a value that is none of the three; the tree walks below skip it, and add_layer
// refuses it.
enum class layer_kind : uint8_t { draw, tilegrid, group, other };

// A member seen through its native part: a draw-protocol layer, a tile grid or a group, looked for in
// that order.
struct layer_ref {
    layer_kind kind;
    hv_obj_t native;
    // Set only for the draw kind. The two accessors below cast without a check, so switch on
    // `kind` before using either.
    const displayio_draw_protocol_impl_t *draw;

    displayio_tilegrid_t *tilegrid() const { return (displayio_tilegrid_t *)HV_OBJ_TO_PTR(native); }
    displayio_group_t *group() const { return (displayio_group_t *)HV_OBJ_TO_PTR(native); }
};

// Decides how a layer is handled everywhere in this file. The draw protocol is asked first, so a
// type offering it is never treated as a tile grid or group.
layer_ref resolve(hv_obj_t layer) {
    const displayio_draw_protocol_t *p = displayio_get_draw_protocol(layer);
    if (p != nullptr) {
        return {layer_kind::draw, p->draw_get_protocol_self(layer), p->draw_protocol_impl};
    }
    if (hv_obj_is_obj(layer)) {
        // The cast finds the native part inside an instance of a Python subclass. The member list
        // keeps the object the user passed, so this lookup is repeated on each walk.
        hv_obj_t native = hv_obj_cast_to_native_base(layer, HV_OBJ_FROM_PTR(&displayio_tilegrid_type));
        if (native != HV_OBJ_NULL) {
            return {layer_kind::tilegrid, native, nullptr};
        }
        native = hv_obj_cast_to_native_base(layer, HV_OBJ_FROM_PTR(&displayio_group_type));
        if (native != HV_OBJ_NULL) {
            return {layer_kind::group, native, nullptr};
        }
    }
    return {layer_kind::other, HV_OBJ_NULL, nullptr};
}

layer_ref member(displayio_group_t *self, size_t i) { return resolve(self->members->items[i]); }

// Places a member tile grid under this group's transform, or detaches it.
void place_tilegrid(displayio_group_t *self, displayio_tilegrid_t *tg, bool attach) {
    // Transform and owner change together, so `transform_owner` names the group whose transform
    // the tile grid was last given, or none.
    displayio_tilegrid_update_transform(tg, attach ? &self->absolute_transform : nullptr);
    tg->transform_owner = attach ? HV_OBJ_FROM_PTR(self) : hv_const_none;
}

void check_writable(const displayio_group_t *self) {
    if (self->readonly) {
        hv_raise_RuntimeError(HV_ERROR_TEXT("Read-only"));
    }
}

// Hands this group's absolute transform to its members. A nested group computes its own from it
// and calls back here, so one change reaches the whole subtree. Call it after every change to
// `absolute_transform`, or members keep drawing at the old place.
void update_child_transforms(displayio_group_t *self) {
    for (size_t i = 0; i < self->members->len; i++) {
        layer_ref m = member(self, i);
        switch (m.kind) {
            case layer_kind::draw:
                m.draw->draw_update_transform(m.native, &self->absolute_transform);
                break;
            case layer_kind::tilegrid:
                place_tilegrid(self, m.tilegrid(), true);
                break;
            case layer_kind::group:
                displayio_group_update_transform(m.group(), &self->absolute_transform);
                break;
            case layer_kind::other:
                break;
        }
    }
}

// Passes on whether members are hidden from above. For a nested group this recurses through
// displayio_group_set_hidden_by_parent, which stops at a group that is hidden itself, since its
// members are hidden already.
void set_members_hidden_by_parent(displayio_group_t *self, bool hidden) {
    for (size_t i = 0; i < self->members->len; i++) {
        layer_ref m = member(self, i);
        switch (m.kind) {
            case layer_kind::draw:
                // A shape has no hidden-by-parent state: marking it dirty gets its area redrawn, and a
                // hidden group fills nothing beneath it.
                m.draw->draw_set_dirty(m.native);
                break;
            case layer_kind::tilegrid:
                displayio_tilegrid_set_hidden_by_parent(m.tilegrid(), hidden);
                break;
            case layer_kind::group:
                displayio_group_set_hidden_by_parent(m.group(), hidden);
                break;
            case layer_kind::other:
                break;
        }
    }
}

// The checks and attachment of a layer joining this group; raises before changing anything.
void add_layer(displayio_group_t *self, hv_obj_t layer) {
    check_writable(self);
    layer_ref m = resolve(layer);
    // A layer joining a hidden group, or one below a hidden ancestor, must start out hidden as
    // well.
    bool hidden = self->hidden || self->hidden_by_parent;
    switch (m.kind) {
        case layer_kind::draw:
            // The call both claims the layer and tells whether it was already claimed, so a true
            // result means it belongs to a group.
            if (m.draw->draw_set_in_group(m.native, true)) {
                hv_raise_ValueError(HV_ERROR_TEXT("Layer already in a group"));
            }
            m.draw->draw_update_transform(m.native, &self->absolute_transform);
            return;
        case layer_kind::tilegrid: {
            // A subclass instance whose native part was never initialised has no valid fields to
            // read, so this comes before `in_group` is tested.
            hv_obj_assert_native_inited(m.native);
            displayio_tilegrid_t *tg = m.tilegrid();
            if (tg->in_group) {
                hv_raise_ValueError(HV_ERROR_TEXT("Layer already in a group"));
            }
            tg->in_group = true;
            place_tilegrid(self, tg, true);
            displayio_tilegrid_set_hidden_by_parent(tg, hidden);
            return;
        }
        case layer_kind::group: {
            hv_obj_assert_native_inited(m.native);
            displayio_group_t *g = m.group();
            if (g->in_group) {
                hv_raise_ValueError(HV_ERROR_TEXT("Layer already in a group"));
            }
            g->in_group = true;
            // The transform goes first and reaches the whole subtree of the new group; its hidden
            // state follows.
            displayio_group_update_transform(g, &self->absolute_transform);
            displayio_group_set_hidden_by_parent(g, hidden);
            return;
        }
        case layer_kind::other:
            break;
    }
    hv_raise_ValueError(HV_ERROR_TEXT("Layer must be a Group or TileGrid subclass"));
}

// Detaches member `index` and records the display area it leaves; the member list is not changed.
void remove_layer(displayio_group_t *self, size_t index) {
    check_writable(self);
    layer_ref m = member(self, index);
    displayio_area_t left;
    bool found = false;
    switch (m.kind) {
        case layer_kind::draw:
            // The area is read before the transform is taken away, because it is wanted in display
            // coordinates. The other two cases keep the same order.
            found = m.draw->draw_get_dirty_area(m.native, &left);
            m.draw->draw_update_transform(m.native, nullptr);
            m.draw->draw_set_in_group(m.native, false);
            break;
        case layer_kind::tilegrid: {
            displayio_tilegrid_t *tg = m.tilegrid();
            tg->in_group = false;
            found = displayio_tilegrid_get_previous_area(tg, &left);
            place_tilegrid(self, tg, false);
            break;
        }
        case layer_kind::group: {
            displayio_group_t *g = m.group();
            g->in_group = false;
            found = displayio_group_get_previous_area(g, &left);
            // With a null parent only `in_group` is cleared; the group keeps its last absolute
            // transform until it is placed again.
            displayio_group_update_transform(g, nullptr);
            break;
        }
        case layer_kind::other:
            break;
    }
    if (!found) {
        return;
    }
    // `dirty_area` means something only while `item_removed` is set. The first removal since a
    // refresh therefore overwrites the stale rectangle, and later ones grow it. A layer with no
    // area to leave behind returns above and sets nothing.
    if (self->item_removed) {
        displayio_area_union(&self->dirty_area, &left, &self->dirty_area);
    } else {
        displayio_area_copy(&left, &self->dirty_area);
    }
    self->item_removed = true;
}

}  // namespace

// The scale must not be zero, because later changes of scale or position divide by it.
void common_hal_displayio_group_construct(displayio_group_t *self, uint32_t scale, hv_int_t x, hv_int_t y) {
    self->members = (hv_obj_list_t *)HV_OBJ_TO_PTR(hv_obj_new_list(0, nullptr));
    self->x = (int16_t)x;
    self->y = (int16_t)y;
    self->scale = (uint16_t)scale;
    // Until a parent places it, the group stands under the identity.
    self->absolute_transform = displayio_identity_transform;
    // The transform's origin is unsigned, so a negative position is stored modulo 65536: -5
    // becomes 65531. Later additions wrap the same way and come out right in 16 bits.
    self->absolute_transform.x = (uint16_t)x;
    self->absolute_transform.y = (uint16_t)y;
    self->absolute_transform.dx = (int8_t)scale;
    self->absolute_transform.dy = (int8_t)scale;
    self->absolute_transform.scale = (uint8_t)scale;
    self->dirty_area = {0, 0, 0, 0, nullptr};
    self->item_removed = false;
    self->in_group = false;
    self->hidden = false;
    self->hidden_by_parent = false;
    self->readonly = false;
}

void common_hal_displayio_group_insert(displayio_group_t *self, size_t index, hv_obj_t layer) {
    // Runs first because it raises on a refused layer, which leaves the member list untouched.
    add_layer(self, layer);
    hv_obj_list_insert(HV_OBJ_FROM_PTR(self->members), (hv_int_t)index, layer);
}

hv_obj_t common_hal_displayio_group_pop(displayio_group_t *self, size_t index) {
    // Must come before the pop, since it finds the member by its index in the list.
    remove_layer(self, index);
    return hv_obj_list_pop(HV_OBJ_FROM_PTR(self->members), index);
}

void common_hal_displayio_group_set(displayio_group_t *self, size_t index, hv_obj_t layer) {
    // Adding before removing means a refused layer leaves the old member in place. It also means
    // that assigning a member to its own slot raises, as it is already in a group.
    add_layer(self, layer);
    remove_layer(self, index);
    self->members->items[index] = layer;
}

// No bounds check here or in pop and set: the caller must pass an index below the length.
hv_obj_t common_hal_displayio_group_get(displayio_group_t *self, size_t index) { return self->members->items[index]; }

hv_int_t common_hal_displayio_group_index(displayio_group_t *self, hv_obj_t layer) {
    for (size_t i = 0; i < self->members->len; i++) {
        // Uses object equality rather than identity and returns the first match.
        if (hv_obj_equal(self->members->items[i], layer)) {
            return (hv_int_t)i;
        }
    }
    return -1;
}

size_t common_hal_displayio_group_get_len(displayio_group_t *self) { return self->members->len; }

bool common_hal_displayio_group_get_hidden(displayio_group_t *self) { return self->hidden; }

void common_hal_displayio_group_set_hidden(displayio_group_t *self, bool hidden) {
    // An unchanged value returns before the read-only check, so it does not raise even on a
    // read-only group. The scale and position setters do the same.
    if (self->hidden == hidden) {
        return;
    }
    check_writable(self);
    self->hidden = hidden;
    // Members are hidden when either flag is set. If an ancestor already hides them, this change
    // makes no difference to them and is only remembered.
    if (!self->hidden_by_parent) {
        set_members_hidden_by_parent(self, hidden);
    }
}

void displayio_group_set_hidden_by_parent(displayio_group_t *self, bool hidden) {
    if (self->hidden_by_parent == hidden) {
        return;
    }
    self->hidden_by_parent = hidden;
    // The mirror case: when an ancestor is shown again, members of a group that is hidden itself
    // stay hidden.
    if (!self->hidden) {
        set_members_hidden_by_parent(self, hidden);
    }
}

uint32_t common_hal_displayio_group_get_scale(displayio_group_t *self) { return self->scale; }

void common_hal_displayio_group_set_scale(displayio_group_t *self, uint32_t scale) {
    if (self->scale == scale) {
        return;
    }
    check_writable(self);
    displayio_buffer_transform_t *t = &self->absolute_transform;
    // The step is the parent's step times this scale, so dividing the old scale out first is
    // exact. With a parent step of 2, going from scale 3 to 4 takes 6 / 3 * 4 = 8. The product has
    // to fit in int8_t. The origin does not move.
    t->dx = (int8_t)(t->dx / (int32_t)self->scale * (int32_t)scale);
    t->dy = (int8_t)(t->dy / (int32_t)self->scale * (int32_t)scale);
    t->scale = (uint8_t)(t->scale / self->scale * scale);
    self->scale = (uint16_t)scale;
    update_child_transforms(self);
}

hv_int_t common_hal_displayio_group_get_x(displayio_group_t *self) { return self->x; }

void common_hal_displayio_group_set_x(displayio_group_t *self, hv_int_t x) {
    if (self->x == (int16_t)x) {
        return;
    }
    check_writable(self);
    // Only the difference is applied, so the parent's transform is not needed here. Dividing by
    // the scale recovers the parent's step: with step 2, moving x from 10 to 13 shifts the origin
    // by 6, or by -6 if that axis is mirrored with step -2.
    int32_t delta = (int16_t)x - self->x;
    displayio_buffer_transform_t *t = &self->absolute_transform;
    // Under a transposed parent the group's x runs along the display's y axis, as in
    // displayio_group_update_transform.
    if (t->transpose_xy) {
        t->y = (uint16_t)(t->y + t->dy / (int32_t)self->scale * delta);
    } else {
        t->x = (uint16_t)(t->x + t->dx / (int32_t)self->scale * delta);
    }
    self->x = (int16_t)x;
    update_child_transforms(self);
}

hv_int_t common_hal_displayio_group_get_y(displayio_group_t *self) { return self->y; }

void common_hal_displayio_group_set_y(displayio_group_t *self, hv_int_t y) {
    if (self->y == (int16_t)y) {
        return;
    }
    check_writable(self);
    int32_t delta = (int16_t)y - self->y;
    displayio_buffer_transform_t *t = &self->absolute_transform;
    // The axes cross over here too: y moves the origin's x when transposed.
    if (t->transpose_xy) {
        t->x = (uint16_t)(t->x + t->dx / (int32_t)self->scale * delta);
    } else {
        t->y = (uint16_t)(t->y + t->dy / (int32_t)self->scale * delta);
    }
    self->y = (int16_t)y;
    update_child_transforms(self);
}

// Rebuilds the absolute transform from the parent's and passes it down. For a parent with x 10 and
// dx 2, a group at x 5 with scale 3 gets x = 10 + 2 * 5 = 20 and dx = 6. A group's own scale
// enlarges its contents but not its offset, which is counted in the parent's units.
void displayio_group_update_transform(displayio_group_t *self, const displayio_buffer_transform_t *parent) {
    self->in_group = parent != nullptr;
    if (parent == nullptr) {
        return;
    }
    displayio_buffer_transform_t *t = &self->absolute_transform;
    t->x = (uint16_t)(parent->x + parent->dx * (parent->transpose_xy ? self->y : self->x));
    t->y = (uint16_t)(parent->y + parent->dy * (parent->transpose_xy ? self->x : self->y));
    t->dx = (int8_t)(parent->dx * self->scale);
    t->dy = (int8_t)(parent->dy * self->scale);
    t->scale = (uint8_t)(parent->scale * self->scale);
    t->transpose_xy = parent->transpose_xy;
    t->mirror_x = parent->mirror_x;
    t->mirror_y = parent->mirror_y;
    update_child_transforms(self);
}

// Joins the areas of all members, nested groups included, and the area left by removed ones that
// no refresh has handled yet. `area` is written only when the result is true; an empty union
// counts as nothing found.
bool displayio_group_get_previous_area(displayio_group_t *self, displayio_area_t *area) {
    bool found = false;
    displayio_area_t u = {0, 0, 0, 0, nullptr};
    for (size_t i = 0; i < self->members->len; i++) {
        layer_ref m = member(self, i);
        displayio_area_t a;
        bool has = false;
        switch (m.kind) {
            case layer_kind::draw:
                has = m.draw->draw_get_dirty_area(m.native, &a);
                break;
            case layer_kind::tilegrid:
                has = displayio_tilegrid_get_previous_area(m.tilegrid(), &a);
                break;
            case layer_kind::group:
                has = displayio_group_get_previous_area(m.group(), &a);
                break;
            case layer_kind::other:
                break;
        }
        if (has) {
            displayio_area_union(&u, &a, &u);
            found = true;
        }
    }
    if (self->item_removed) {
        displayio_area_union(&u, &self->dirty_area, &u);
        found = true;
    }
    if (found && !displayio_area_empty(&u)) {
        displayio_area_copy(&u, area);
        return true;
    }
    return false;
}

// Builds a linked list by prepending, each call taking the list so far as its tail. Going from
// last member to first puts the first member's areas at the head and the area of removed members
// nearest the old tail.
const displayio_area_t *displayio_group_get_refresh_areas(displayio_group_t *self, const displayio_area_t *tail) {
    if (self->item_removed) {
        // The group's own rectangle serves as the list node, so it must stay unchanged until the
        // caller has finished with the list.
        self->dirty_area.next = tail;
        tail = &self->dirty_area;
    }
    for (size_t i = self->members->len; i-- > 0;) {
        layer_ref m = member(self, i);
        switch (m.kind) {
            case layer_kind::draw:
                tail = m.draw->draw_get_refresh_areas(m.native, tail);
                break;
            case layer_kind::tilegrid:
                if (!displayio_tilegrid_get_rendered_hidden(m.tilegrid())) {
                    tail = displayio_tilegrid_get_refresh_areas(m.tilegrid(), tail);
                }
                break;
            case layer_kind::group:
                // No hidden test for groups: one that was just hidden must still report its
                // members' areas, so that what lay beneath gets repainted.
                tail = displayio_group_get_refresh_areas(m.group(), tail);
                break;
            case layer_kind::other:
                break;
        }
    }
    return tail;
}

void displayio_group_finish_refresh(displayio_group_t *self) {
    // Clearing the flag is enough to retire `dirty_area`, because the next removal overwrites it.
    // Call this only once the refresh areas have been used.
    self->item_removed = false;
    for (size_t i = self->members->len; i-- > 0;) {
        layer_ref m = member(self, i);
        switch (m.kind) {
            case layer_kind::draw:
                m.draw->draw_finish_refresh(m.native);
                break;
            case layer_kind::tilegrid:
                displayio_tilegrid_finish_refresh(m.tilegrid());
                break;
            case layer_kind::group:
                displayio_group_finish_refresh(m.group());
                break;
            case layer_kind::other:
                break;
        }
    }
}

// Returns true once a member reports the area full; mask and buffer are shared by all members.
// False means that layers further down may still show through, and is also the answer for an empty
// group.
bool displayio_group_fill_area(displayio_group_t *self, const _displayio_colorspace_t *colorspace,
    const displayio_area_t *area, uint32_t *mask, uint32_t *buffer) {
    // Testing `hidden` alone suffices when drawing from the top: a hidden ancestor returns here
    // before its children are reached.
    if (self->hidden) {
        return false;
    }
    // Topmost first: every drawn pixel sets its mask bit, so the topmost opaque pixel wins.
    for (size_t i = self->members->len; i-- > 0;) {
        layer_ref m = member(self, i);
        bool full = false;
        switch (m.kind) {
            case layer_kind::draw:
                full = m.draw->draw_fill_area(m.native, colorspace, area, mask, buffer);
                break;
            case layer_kind::tilegrid:
                full = displayio_tilegrid_fill_area(m.tilegrid(), colorspace, area, mask, buffer);
                break;
            case layer_kind::group:
                full = displayio_group_fill_area(m.group(), colorspace, area, mask, buffer);
                break;
            case layer_kind::other:
                break;
        }
        // Nothing below can show any more, so the remaining members are skipped, and the parent
        // group stops for the same reason.
        if (full) {
            return true;
        }
    }
    return false;
}
