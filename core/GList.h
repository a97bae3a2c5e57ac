/*
 * GList<T>: a doubly linked list of individually allocated nodes.
 *
 * The list owns its nodes and the values in them (a list of pointers owns only
 * the pointers). It doubles as a stack whose top is the last node: push is
 * PushBack, pop is Remove(last). Walks go from first along next. Copying a list
 * copies every value into new nodes, in order.
 */
#pragma once
#include "core/Error.h"
#include "core/Types.h"

template <class T>
struct GListNode
{
    T obj;            // the stored value
    GListNode* prev;  // the node before, or null
    GListNode* next;  // the node after, or null
};

template <class T>
struct GList
{
    typedef GListNode<T> Node;

    Node* first;  // the first node, or null
    Node* last;   // the last node (the top of a stack), or null
    u32 count;    // number of nodes

    GList() : first(nullptr), last(nullptr), count(0) {}
    GList(const GList& other) : GList() { Append(other); }
    ~GList() { Clear(); }

    GList& operator=(const GList& other)
    {
        if (this != &other)
        {
            Clear();
            Append(other);
        }
        return *this;
    }

    // Links a new node holding a copy of value after last; returns the node.
    Node* PushBack(const T& value)
    {
        Node* node = new Node{value, last, nullptr};
        if (last)
            last->next = node;
        else
            first = node;
        last = node;
        count++;
        return node;
    }

    // Unlinks node, destroys its value and frees it.
    void Remove(Node* node)
    {
        G_ASSERT(node && count > 0);
        if (node->prev)
            node->prev->next = node->next;
        else
            first = node->next;
        if (node->next)
            node->next->prev = node->prev;
        else
            last = node->prev;
        count--;
        delete node;
    }

    // Destroys every value and frees every node, from first along next.
    void Clear()
    {
        Node* node = first;
        while (node)
        {
            Node* next = node->next;
            delete node;
            node = next;
        }
        first = nullptr;
        last = nullptr;
        count = 0;
    }

    // The value most recently pushed and not yet removed.
    T& Top() { G_ASSERT(last); return last->obj; }
    const T& Top() const { G_ASSERT(last); return last->obj; }

private:
    void Append(const GList& other)
    {
        for (const Node* node = other.first; node; node = node->next)
            PushBack(node->obj);
    }
};
