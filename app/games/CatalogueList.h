#pragma once
// The lists of catalogue records. A record's own lists (a game's translations, a translation's
// screenshots) are a List: the index reader places their elements in the block that holds the
// document's strings, instead of an allocation each. The Index's lists are Records: a vector that
// also keeps that block alive, and takes it along when it moves.
//
// The rules are those of Text (CatalogueText.h): a copy owns its elements' storage; a move keeps
// what it moves, so a list moved out of an Index still lives in the Index's block.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace Vantor {

struct IndexText;

template <class T>
class List {
  public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = T*;
    using const_iterator = const T*;

    List() noexcept = default;
    List(std::initializer_list<T> items) { AppendRange(items.begin(), items.end()); }
    List(const List& other) { AppendRange(other.begin(), other.end()); }
    List(List&& other) noexcept { Take(other); }
    List& operator=(const List& other) {
        if (this != &other) {
            List copy(other);
            Swap(copy);
        }
        return *this;
    }
    List& operator=(List&& other) noexcept {
        if (this != &other) {
            List taken(std::move(other));
            Swap(taken);
        }
        return *this;
    }
    List& operator=(std::initializer_list<T> items) {
        List copy(items);
        Swap(copy);
        return *this;
    }
    ~List() { Release(); }

    size_type size() const noexcept { return m_size; }
    size_type capacity() const noexcept { return m_capacity; }
    bool empty() const noexcept { return m_size == 0; }
    T* data() noexcept { return m_data; }
    const T* data() const noexcept { return m_data; }
    iterator begin() noexcept { return m_data; }
    iterator end() noexcept { return m_data + m_size; }
    const_iterator begin() const noexcept { return m_data; }
    const_iterator end() const noexcept { return m_data + m_size; }
    T& operator[](size_type i) noexcept { return m_data[i]; }
    const T& operator[](size_type i) const noexcept { return m_data[i]; }
    T& at(size_type i) { return m_data[Checked(i)]; }
    const T& at(size_type i) const { return m_data[Checked(i)]; }
    T& front() noexcept { return m_data[0]; }
    const T& front() const noexcept { return m_data[0]; }
    T& back() noexcept { return m_data[m_size - 1]; }
    const T& back() const noexcept { return m_data[m_size - 1]; }

    void reserve(size_type wanted) {
        if (wanted > m_capacity) MoveTo(wanted);
    }
    template <class... A>
    T& emplace_back(A&&... args) {
        if (m_size == m_capacity) {
            // The arguments may be elements of this list: make the new one before moving them.
            T made(std::forward<A>(args)...);
            MoveTo(std::max<size_type>(4, m_capacity * 2));
            return Append(std::move(made));
        }
        return Append(std::forward<A>(args)...);
    }
    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }
    void clear() noexcept {
        std::destroy(begin(), end());
        m_size = 0;
    }

    friend bool operator==(const List& a, const List& b) requires requires(const T& x) { x == x; }
    { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }
    // Lists compare with plain vectors of anything their elements compare with.
    template <class U>
    friend bool operator==(const List& a, const std::vector<U>& b) requires
        requires(const T& x, const U& y) {
        x == y;
    }
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const T& x, const U& y) { return x == y; });
    }

  private:
    friend struct IndexText;

    // Elements in `storage` (room for `capacity`), which outlives the list; the list is empty.
    void PlaceIn(T* storage, size_type capacity) noexcept {
        Release();
        m_data = storage;
        m_capacity = capacity;
        m_size = 0;
        m_placed = true;
    }

    template <class... A>
    T& Append(A&&... args) {
        T* made = std::construct_at(m_data + m_size, std::forward<A>(args)...);
        ++m_size;
        return *made;
    }
    size_type Checked(size_type i) const {
        if (i >= m_size) std::abort();
        return i;
    }
    template <class It>
    void AppendRange(It first, It last) {
        reserve(static_cast<size_type>(std::distance(first, last)));
        for (; first != last; ++first) emplace_back(*first);
    }
    void MoveTo(size_type capacity) {
        T* fresh = std::allocator<T>{}.allocate(capacity);
        std::uninitialized_move(begin(), end(), fresh);
        const size_type size = m_size;
        Release();
        m_data = fresh;
        m_size = size;
        m_capacity = capacity;
    }
    void Release() noexcept {
        std::destroy(begin(), end());
        if (m_data && !m_placed) std::allocator<T>{}.deallocate(m_data, m_capacity);
        m_data = nullptr;
        m_size = m_capacity = 0;
        m_placed = false;
    }
    void Take(List& other) noexcept {
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_placed = std::exchange(other.m_placed, false);
    }
    void Swap(List& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_placed, other.m_placed);
    }

    T* m_data = nullptr;
    size_type m_size = 0;
    size_type m_capacity = 0;
    bool m_placed = false;  // in an index's block: the elements are ended, the storage is not freed
};

// One of the Index's lists: a vector that keeps the block its records' strings and lists live in.
template <class T>
class Records : public std::vector<T> {
    using Base = std::vector<T>;

  public:
    using Base::Base;
    Records() = default;
    Records(const Records& other) : Base(other) {}
    Records(Records&& other) noexcept : Base(std::move(other)), m_text(std::move(other.m_text)) {}
    Records& operator=(const Records& other) {
        Base::operator=(other);
        m_text.reset();  // every record is now a copy of its own
        return *this;
    }
    Records& operator=(Records&& other) noexcept {
        Base::operator=(std::move(other));  // the records it held end while their block lives
        m_text = std::move(other.m_text);
        return *this;
    }
    Records& operator=(std::initializer_list<T> items) {
        Base::operator=(items);
        return *this;
    }
    ~Records() { Base::clear(); }

    void swap(Records& other) noexcept {
        Base::swap(other);
        m_text.swap(other.m_text);
    }

  private:
    friend struct IndexText;
    std::shared_ptr<const void> m_text;
};

}  // namespace Vantor
