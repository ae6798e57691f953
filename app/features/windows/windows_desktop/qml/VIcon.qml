import QtQuick

// A line icon of the window's icon set, drawn from a path on a 24-unit grid.
Canvas {
    id: icon
    property string name
    property color color: "black"
    property real size: 24
    width: size
    height: size

    readonly property var paths: ({
        home: "M3 11 L12 4 L21 11 M5.5 9.5 V20 H10 V14 H14 V20 H18.5 V9.5",
        dns: "M4 4 H20 V10 H4 Z M4 14 H20 V20 H4 Z M8 7 H8.5 M8 17 H8.5",
        chat: "M4 5 H20 V16 H10 L6 20 V16 H4 Z M8 9.5 H16 M8 12.5 H13",
        notifications: "M6 17 V11 Q6 5 12 5 Q18 5 18 11 V17 L20 19 H4 Z M10 21.5 H14 M12 3 V5",
        tune: "M4 6 H13 M17 6 H20 M15 4 V8 M4 12 H7 M11 12 H20 M9 10 V14 M4 18 H12 M16 18 H20 M14 16 V20",
        menu: "M4 7 H20 M4 12 H20 M4 17 H20",
        refresh: "M19.5 12 Q19.5 19.5 12 19.5 Q4.5 19.5 4.5 12 Q4.5 4.5 12 4.5 Q16 4.5 18.5 7.5 M19 3.5 V8 H14.5",
        translate: "M4 5 H13 M8.5 3 V5 M11 5 Q10 11 4 14 M6.5 8 Q8.5 12 12 13 M13 20 L17 10 L21 20 M14.5 16.5 H19.5",
        palette: "M12 3 Q21 3 21 11 Q21 15 17 15 H15.5 Q13.5 15 14.5 17.5 Q15.5 21 12 21 Q3 21 3 12 Q3 3 12 3 M7.5 11 H8 M11 7.5 H11.5 M15.5 9 H16",
        shield: "M12 3 L19 6 V11 Q19 17 12 21 Q5 17 5 11 V6 Z M9 12 L11 14 L15 10",
        bolt: "M13 3 L5 14 H12 L11 21 L19 10 H12 Z",
        window: "M4 5 H20 V19 H4 Z M4 9 H20",
        minimize: "M4 5 H20 V19 H4 Z M8 15 H16",
        campaign: "M3 10 V14 H6.5 L13 18 V6 L6.5 10 Z M16.5 9.5 Q18.5 12 16.5 14.5 M19 7 Q22.5 12 19 17",
        globe: "M12 3 Q21 3 21 12 Q21 21 12 21 Q3 21 3 12 Q3 3 12 3 M3.5 9 H20.5 M3.5 15 H20.5 M12 3 Q7 12 12 21 M12 3 Q17 12 12 21",
        chevron: "M9 6 L15 12 L9 18",
        search: "M10.5 4 Q17 4 17 10.5 Q17 17 10.5 17 Q4 17 4 10.5 Q4 4 10.5 4 M15.5 15.5 L20 20",
        update: "M12 4 V15 M7 10 L12 15 L17 10 M5 20 H19",
        download: "M12 4 V15 M7 10 L12 15 L17 10 M5 20 H19",
        install: "M4 13 V20 H20 V13 M8 4 H16 M12 7 V16 M8.5 12.5 L12 16 L15.5 12.5",
        check: "M5 12.5 L10 17.5 L19 7",
        image: "M4 5 H20 V19 H4 Z M4 16 L9 11 L13 15 L15.5 12.5 L20 17 M15 8.5 H15.5",
        addImage: "M4 7 H13 M4 7 V20 H17 V12 M4 17 L8.5 12.5 L12 16 L13.5 14.5 L17 18 M18 3 V9 M15 6 H21",
        send: "M4 12 L20 4 L16 20 L12 13 Z M12 13 L20 4"
    })

    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onSizeChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.scale(width / 24, height / 24)
        ctx.lineWidth = 1.9
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.strokeStyle = icon.color
        ctx.path = icon.paths[icon.name] || ""
        ctx.stroke()
    }
}
